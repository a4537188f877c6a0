#include "platform/updatefile.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/fileeditsession.h"
#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/filereadscope.h"

bool UpdateFile::open(const FileEditSession& session) {
  close();
  if (!session.isOpen()) return false;
  FileReadScope::forget(session.path());
  fd_ = fileio::openChecked(session.path(), O_RDWR | O_NOFOLLOW, size_);
  const auto opened = fd_ >= 0 ? FileIdentity::ofDescriptor(fd_) : std::nullopt;
  if (!opened || !opened->sameFile(FileIdentity::of(session.status()))) {
    close();
    return false;
  }
  session_ = &session;
  return true;
}

void UpdateFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  session_ = nullptr;
  changed_ = false;
}

bool UpdateFile::readAt(std::int64_t position, void* buffer, std::int32_t count) {
  return fd_ >= 0 && position >= 0 && count >= 0 && fileio::readChecked(fd_, position, buffer, count) == count;
}

// Taken after the step, so that whatever happens at a step is seen before the bytes change.
bool UpdateFile::mayChange() {
  if (!filefaults::stepSucceeds()) return false;
  if (!changed_ && !session_->unchanged()) return false;
  changed_ = true;
  return true;
}

bool UpdateFile::writeAt(std::int64_t position, const void* buffer, std::int32_t count) {
  if (fd_ < 0 || position < 0 || count < 0) return false;
  if (position > INT64_MAX - count) return false;
  if (!mayChange() || !fileio::writeAll(fd_, position, buffer, count)) return false;
  if (position + count > size_) size_ = position + count;
  return true;
}

bool UpdateFile::truncate(std::int64_t size) {
  if (fd_ < 0 || size < 0 || !mayChange()) return false;
  // Never cuts away what another program appended after this one's first write.
  const auto now = FileIdentity::ofDescriptor(fd_);
  if (!now || now->size != size_) return false;
  if (::ftruncate(fd_, size) != 0) return false;
  size_ = size;
  return true;
}

bool UpdateFile::flush() {
  if (fd_ < 0 || !fileio::flushChecked(fd_)) return false;
  session_->recordOwnChange();
  return true;
}
