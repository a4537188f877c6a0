#include "platform/replacementfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/filereadscope.h"
#include "platform/inputfile.h"

ReplacementFile::ReplacementFile(std::string targetPath)
    : targetPath_(std::move(targetPath)), temporaryPath_(targetPath_ + "~") {}

ReplacementFile::~ReplacementFile() {
  if (!committed_) discard();
}

bool ReplacementFile::create() {
  discard();
  FileReadScope::forget(targetPath_);
  if (!filefaults::stepSucceeds()) return false;
  fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

bool ReplacementFile::write(const void* buffer, std::int32_t count) {
  if (fd_ < 0 || count < 0) return false;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0 || end + static_cast<std::int64_t>(count) > fileio::maxFileSize) return false;
  return fileio::writeChecked(fd_, end, buffer, count);
}

bool ReplacementFile::copyFrom(InputFile& source, std::int32_t position, std::int32_t count) {
  if (count < 0) count = source.size() - position;
  if (position < 0 || count < 0 || static_cast<std::int64_t>(position) + count > source.size())
    return false;
  std::vector<char> buffer(std::min<std::int32_t>(count, 1 << 20));
  if (!source.seek(position)) return false;
  while (count > 0) {
    const std::int32_t chunk = std::min<std::int32_t>(count, static_cast<std::int32_t>(buffer.size()));
    if (!source.readExact(buffer.data(), chunk) || !write(buffer.data(), chunk)) return false;
    count -= chunk;
  }
  return true;
}

bool ReplacementFile::commit() {
  if (fd_ < 0 || !fileio::flushChecked(fd_)) return false;
  struct stat original {};
  if (::stat(targetPath_.c_str(), &original) == 0 && ::fchmod(fd_, original.st_mode & 07777) != 0)
    return false;
  if (::close(fd_) != 0) {
    fd_ = -1;
    return false;
  }
  fd_ = -1;
  if (!filefaults::stepSucceeds() || ::rename(temporaryPath_.c_str(), targetPath_.c_str()) != 0)
    return false;
  committed_ = true;
  FileReadScope::forget(targetPath_);
  const int folder = ::open(fileio::folderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

void ReplacementFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ::unlink(temporaryPath_.c_str());
}
