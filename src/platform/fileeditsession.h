// One writer's hold on a file for a whole read-modify-write: the file a symbolic link names, locked
// against the other writers, made writable for its owner, and recorded so that a change by anyone
// else is noticed before anything is written.
#pragma once

#include <sys/stat.h>

#include <string>

#include "platform/fileidentity.h"

// Created before the old tag is read and kept until the new content is in place. A session for a
// path that one already holds on this thread joins it (the lock is not taken twice).
class FileEditSession {
public:
  explicit FileEditSession(const std::string& path);
  ~FileEditSession();
  FileEditSession(const FileEditSession&) = delete;
  FileEditSession& operator=(const FileEditSession&) = delete;

  // False when the file is missing, not a regular file, or cannot be locked.
  bool isOpen() const { return edit_ != nullptr; }
  // The file itself, symbolic links resolved: what the readers and writers of the edit open.
  const std::string& path() const;
  // The locked descriptor, open read-only.
  int fd() const;
  // The file's status as recorded once it was locked and made writable.
  const struct stat& status() const;
  // True while the path still names the locked file and its size and change time are as recorded.
  bool unchanged() const;
  // True when what a reader saw (its identity) is the file as this session found or recorded it.
  bool holds(const FileIdentity& seen) const;

  // After this session's own change is in place the session goes on with the changed file, so that
  // several saves under one session (read once, write twice) exclude every other writer throughout.
  // A replacement renamed over the file hands over its descriptor, locked before the rename.
  void continueWith(int replacementFd) const;
  // The same after a change in place: the file's new size and change time become the recorded ones.
  void recordOwnChange() const;

private:
  struct Edit;
  static Edit* begin(const std::string& path);

  std::string requested_;
  Edit* edit_ = nullptr;
  bool owner_ = false;
  FileEditSession* outer_;
};
