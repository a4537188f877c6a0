/*
 * Reads a file through a descriptor that is either its own or shared with a FileReadScope. Each
 * object keeps its own position and passes it with every read, so readers sharing one descriptor
 * do not disturb each other. Opening closes what was open before, and a failed open leaves the
 * object closed.
 */
#include "platform/inputfile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/filereadscope.h"

bool InputFile::open(const std::string& path) {
  close();
  position_ = 0;
  if (FileReadScope::anyActive()) {
    // The step is taken here for both outcomes, so the fallback below uses the uncounted openFile;
    // openChecked would count one open twice.
    if (!filefaults::stepSucceeds()) return fileio::failed();
    if ((shared_ = FileReadScope::serving(path)) != nullptr) {
      fd_ = shared_->fd;
      size_ = shared_->size;
      return true;
    }
    fd_ = fileio::openFile(path, O_RDONLY, size_);
    return fd_ >= 0;
  }
  fd_ = fileio::openChecked(path, O_RDONLY, size_);
  return fd_ >= 0;
}

bool InputFile::openDescriptor(int fd) {
  close();
  position_ = 0;
  const auto identity = FileIdentity::ofDescriptor(fd);
  if (!identity) return false;
  // The duplicate has its own lifetime: the caller may close fd, and close() here leaves the
  // caller's open.
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (fd_ < 0) return fileio::failed();
  size_ = identity->size;
  return true;
}

void InputFile::close() {
  // A shared descriptor may still have other users, so it is released rather than closed.
  if (shared_ != nullptr) SharedReadFile::release(shared_);
  else if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  position_ = 0;
}

bool InputFile::seek(std::int64_t position) {
  if (fd_ < 0 || position < 0) return false;
  position_ = position;
  return true;
}

std::int32_t InputFile::read(void* buffer, std::int32_t count) {
  if (fd_ < 0 || count < 0) return -1;
  std::int32_t n;
  if (shared_ == nullptr) n = fileio::readChecked(fd_, position_, buffer, count);
  else if (filefaults::stepSucceeds()) n = shared_->read(position_, buffer, count);
  else {
    fileio::failed();
    n = -1;
  }
  // A failed read or one at the end of the file leaves the position where it was.
  if (n > 0) position_ += n;
  return n;
}

// A short read returns false, yet the position has moved past the bytes that did arrive.
bool InputFile::readExact(void* buffer, std::int32_t count) { return read(buffer, count) == count; }

bool InputFile::readAt(std::int64_t position, void* buffer, std::int32_t count) {
  return seek(position) && readExact(buffer, count);
}

std::optional<FileIdentity> InputFile::identity() const {
  return fd_ >= 0 ? FileIdentity::ofDescriptor(fd_) : std::nullopt;
}
