#include "platform/updatefile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/filereadscope.h"

bool UpdateFile::open(const std::string& path) {
  close();
  FileReadScope::forget(path);
  fd_ = fileio::openChecked(path, O_RDWR, size_);
  return fd_ >= 0;
}

void UpdateFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool UpdateFile::readAt(std::int32_t position, void* buffer, std::int32_t count) {
  return fd_ >= 0 && position >= 0 && count >= 0 && fileio::readChecked(fd_, position, buffer, count) == count;
}

bool UpdateFile::writeAt(std::int32_t position, const void* buffer, std::int32_t count) {
  if (fd_ < 0 || position < 0 || count < 0) return false;
  if (static_cast<std::int64_t>(position) + count > fileio::maxFileSize) return false;
  if (!fileio::writeChecked(fd_, position, buffer, count)) return false;
  if (position + count > size_) size_ = position + count;
  return true;
}

bool UpdateFile::truncate(std::int32_t size) {
  if (fd_ < 0 || size < 0 || !filefaults::stepSucceeds()) return false;
  if (::ftruncate(fd_, size) != 0) return false;
  size_ = size;
  return true;
}

bool UpdateFile::flush() { return fd_ >= 0 && fileio::flushChecked(fd_); }
