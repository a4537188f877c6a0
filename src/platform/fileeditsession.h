// One writer's hold on a file for a whole read-modify-write: the file a symbolic link names, locked
// against the other writers, and recorded so that a change by anyone else is noticed before anything
// is written. The file's mode is never changed: a file this process may not write is refused.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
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

  // False when the file is missing, not a regular file, not writable for this process, or cannot be
  // locked (another program keeps its lock); the reason is noted.
  bool isOpen() const { return edit_ != nullptr; }
  // The file itself, symbolic links resolved: what the readers and writers of the edit open.
  const std::string& path() const;
  // The locked descriptor: the file as found, or the new file a replacement renamed into its place.
  int fd() const;
  // The file's status as recorded once it was locked.
  const struct stat& status() const;
  // True while the path still names the locked file and its size and change time are as recorded.
  bool unchanged() const;
  // True when what a reader saw (its identity) is the file as this session recorded it.
  bool holds(const FileIdentity& seen) const;

  // After this session's own change is in place the session goes on with the changed file, so that
  // several saves under one session (read once, write twice) exclude every other writer throughout.
  // A replacement renamed over the file hands over its descriptor, locked before the rename.
  void continueWith(int replacementFd) const;
  // The same after a change in place: the file's new size and change time become the recorded ones.
  void recordOwnChange() const;
  // A check of the new content before it takes the file's place (the replacement's rename or copy
  // over the file, the in-place flush), given the new content's descriptor; false refuses it, the
  // file staying as it was. What it needs of the old content it may read as late as the file's first
  // change in place, of which it is told. It lasts as long as the session, joined sessions included.
  struct ContentCheck {
    std::function<void()> beforeChangeInPlace;
    std::function<bool(int newContentFd)> passes;
  };
  void checkNewContentWith(ContentCheck check) const;
  bool checksNewContent() const;
  // Called by a change in place before its first byte.
  void beforeChangeInPlace() const;
  // True when there is no check, or the new content passes it.
  bool newContentPasses(int newContentFd) const;

  // How long a session waits for the lock another program holds (10 s unless a test shortens it).
  static void setLockWaitLimit(std::chrono::milliseconds limit);
  // While set, a wait for a lock on this thread also ends, failing, once the flag is raised.
  static void setLockWaitCancel(const std::atomic<bool>* cancelled);

private:
  struct Edit;
  static Edit* begin(const std::string& path);

  std::string requested_;
  Edit* edit_ = nullptr;
  bool owner_ = false;
  FileEditSession* outer_;
};
