#include "platform/updatefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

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
  flushedSize_ = size_;
  return true;
}

void UpdateFile::close() {
  rollBack();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  session_ = nullptr;
  changed_ = false;
  failed_ = false;
}

bool UpdateFile::readAt(std::int64_t position, void* buffer, std::int32_t count) {
  return fd_ >= 0 && position >= 0 && count >= 0 && fileio::readChecked(fd_, position, buffer, count) == count;
}

// Taken after the step, so that whatever happens at a step is seen before the bytes change.
bool UpdateFile::mayChange() {
  if (fd_ < 0 || failed_) return false;
  if (!filefaults::stepSucceeds()) {
    fileio::failed();
    return fail();
  }
  if (!changed_ && !session_->unchanged()) return fail();
  if (!changed_) session_->beforeChangeInPlace();
  changed_ = true;
  pending_ = true;
  return true;
}

// Only what the file holds now: bytes past its end are taken away by the size going back.
bool UpdateFile::keepOldBytes(std::int64_t position, std::int64_t end, std::int64_t reach) {
  end = std::min<std::int64_t>(end, size_);
  OldBytes old{position, std::vector<char>(static_cast<std::size_t>(std::max<std::int64_t>(end - position, 0)))};
  const auto count = static_cast<std::int32_t>(old.bytes.size());
  if (count > 0 && fileio::preadAll(fd_, position, old.bytes.data(), count) != count) return false;
  const ByteSpan kept(reinterpret_cast<const std::uint8_t*>(old.bytes.data()), old.bytes.size());
  if (!record_.keepInPlace(*session_, flushedSize_, position, reach, kept)) return false;
  if (count > 0) replaced_.push_back(std::move(old));
  return true;
}

bool UpdateFile::writeAt(std::int64_t position, const void* buffer, std::int32_t count) {
  if (position < 0 || count < 0) return false;
  if (position > INT64_MAX - count || !mayChange()) return false;
  const std::int64_t end = position + count;
  // The reservation may change the file's change time, never its size: a size other than this
  // one's is another program's append during a step, which the write would cover.
  if (!fileio::reserveChecked(fd_, position, count) || !keepOldBytes(position, end, std::max(size_, end)) ||
      !sizeIsOurs())
    return fail();
  if (!fileio::writeAll(fd_, position, buffer, count)) {
    // A write cut short may have grown the file; that part is this one's to take back.
    if (const auto now = FileIdentity::ofDescriptor(fd_))
      size_ = std::max<std::int64_t>(size_, std::min<std::int64_t>(now->size, end));
    return fail();
  }
  size_ = std::max<std::int64_t>(size_, end);
  return true;
}

bool UpdateFile::truncate(std::int64_t size) {
  if (size < 0 || !mayChange()) return false;
  // Never cuts away what another program appended after this one's first write.
  if (!keepOldBytes(size, size_, std::max(size_, size)) || !sizeIsOurs()) return fail();
  if (::ftruncate(fd_, size) != 0) {
    fileio::failed();
    return fail();
  }
  size_ = size;
  return true;
}

bool UpdateFile::flush() {
  if (fd_ < 0 || failed_) return false;
  if (pending_ && !session_->newContentPasses(fd_)) return fail();
  // A record left behind a complete change would have the next start undo it.
  if (!fileio::flushChecked(fd_) || !record_.drop()) return fail();
  replaced_.clear();
  flushedSize_ = size_;
  pending_ = false;
  session_->recordOwnChange();
  return true;
}

bool UpdateFile::sizeIsOurs() const {
  const auto now = FileIdentity::ofDescriptor(fd_);
  return now && now->size == size_;
}

bool UpdateFile::fail() {
  rollBack();
  failed_ = true;
  return false;
}

// The newest first, so that a region written twice ends with its oldest bytes. Bytes another
// program appended meanwhile are not this one's to cut: then the size stays. The journal's record
// goes only once the old bytes are back on the disk; otherwise the recovery tries again.
void UpdateFile::rollBack() {
  if (!pending_) return;
  pending_ = false;
  const bool ours = sizeIsOurs();
  bool restored = true;
  for (auto old = replaced_.rbegin(); old != replaced_.rend(); ++old) {
    auto count = static_cast<std::int64_t>(old->bytes.size());
    if (!ours) count = std::min<std::int64_t>(count, size_ - old->position);
    if (count > 0) restored = fileio::writeAll(fd_, old->position, old->bytes.data(), count) && restored;
  }
  if (const auto now = FileIdentity::ofDescriptor(fd_); ours && now && now->size != flushedSize_)
    restored = ::ftruncate(fd_, flushedSize_) == 0 && restored;
  restored = ::fsync(fd_) == 0 && restored;
  if (restored) record_.drop();
  replaced_.clear();
  size_ = flushedSize_;
}
