// Which file a version of a file is, and what size and change time it had.
#pragma once

#include <sys/stat.h>

#include <optional>

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};

  static FileIdentity of(const struct stat& status);
  // The identity of an open file, nothing when it cannot be asked.
  static std::optional<FileIdentity> ofDescriptor(int fd);
  bool sameFile(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
  bool operator==(const FileIdentity& other) const;
};
