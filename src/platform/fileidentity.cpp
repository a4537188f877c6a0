/*
 * Builds a file's identity from its stat record and compares two of them.
 */
#include "platform/fileidentity.h"

FileIdentity FileIdentity::of(const struct stat& status) {
  return {status.st_dev, status.st_ino, status.st_size, status.st_ctim};
}

std::optional<FileIdentity> FileIdentity::ofDescriptor(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return of(status);
}

// The nanoseconds count too, so a rewrite of equal length within the same second can still show as
// a change.
bool FileIdentity::operator==(const FileIdentity& other) const {
  return sameFile(other) && size == other.size && changed.tv_sec == other.changed.tv_sec &&
         changed.tv_nsec == other.changed.tv_nsec;
}
