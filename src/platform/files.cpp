#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

namespace filefaults {
namespace {
std::atomic<long> stepCount{0};
std::atomic<long> failingStep{0};
}  // namespace

void failAtStep(long step) {
  stepCount = 0;
  failingStep = step;
}
void disarm() {
  failingStep = 0;
  stepCount = 0;
}
long stepsTaken() { return stepCount; }
bool stepSucceeds() {
  const long armed = failingStep.load(std::memory_order_relaxed);
  if (armed == 0) return true;
  return ++stepCount != armed;
}
}  // namespace filefaults

namespace {

constexpr std::int64_t maxFileSize = INT32_MAX;

bool sizeFits(int fd, std::int32_t& size) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileSize) return false;
  size = static_cast<std::int32_t>(info.st_size);
  return true;
}

int openChecked(const std::string& path, int flags, std::int32_t& size) {
  if (!filefaults::stepSucceeds()) return -1;
  int fd;
  do fd = ::open(path.c_str(), flags | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  if (!sizeFits(fd, size)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::int32_t readSome(int fd, std::int64_t position, void* buffer, std::int32_t count) {
  if (!filefaults::stepSucceeds()) return -1;
  std::int32_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(count - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

bool writeAll(int fd, std::int64_t position, const void* buffer, std::int64_t count) {
  if (!filefaults::stepSucceeds()) return false;
  const auto* bytes = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, bytes + done, static_cast<size_t>(count - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}

bool flushFd(int fd) { return filefaults::stepSucceeds() && ::fsync(fd) == 0; }

std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool InputFile::open(const std::string& path) {
  close();
  fd_ = openChecked(path, O_RDONLY, size_);
  position_ = 0;
  return fd_ >= 0;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  position_ = 0;
}

bool InputFile::seek(std::int32_t position) {
  if (fd_ < 0 || position < 0) return false;
  position_ = position;
  return true;
}

std::int32_t InputFile::read(void* buffer, std::int32_t count) {
  if (fd_ < 0 || count < 0) return -1;
  const std::int32_t n = readSome(fd_, position_, buffer, count);
  if (n > 0) position_ += n;
  return n;
}

bool InputFile::readExact(void* buffer, std::int32_t count) { return read(buffer, count) == count; }

bool InputFile::readAt(std::int32_t position, void* buffer, std::int32_t count) {
  return seek(position) && readExact(buffer, count);
}

bool UpdateFile::open(const std::string& path) {
  close();
  fd_ = openChecked(path, O_RDWR, size_);
  return fd_ >= 0;
}

void UpdateFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
}

bool UpdateFile::readAt(std::int32_t position, void* buffer, std::int32_t count) {
  return fd_ >= 0 && position >= 0 && count >= 0 && readSome(fd_, position, buffer, count) == count;
}

bool UpdateFile::writeAt(std::int32_t position, const void* buffer, std::int32_t count) {
  if (fd_ < 0 || position < 0 || count < 0) return false;
  if (static_cast<std::int64_t>(position) + count > maxFileSize) return false;
  if (!writeAll(fd_, position, buffer, count)) return false;
  if (position + count > size_) size_ = position + count;
  return true;
}

bool UpdateFile::truncate(std::int32_t size) {
  if (fd_ < 0 || size < 0 || !filefaults::stepSucceeds()) return false;
  if (::ftruncate(fd_, size) != 0) return false;
  size_ = size;
  return true;
}

bool UpdateFile::flush() { return fd_ >= 0 && flushFd(fd_); }

ReplacementFile::ReplacementFile(std::string targetPath)
    : targetPath_(std::move(targetPath)), temporaryPath_(targetPath_ + "~") {}

ReplacementFile::~ReplacementFile() {
  if (!committed_) discard();
}

bool ReplacementFile::create() {
  discard();
  if (!filefaults::stepSucceeds()) return false;
  fd_ = ::open(temporaryPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

bool ReplacementFile::write(const void* buffer, std::int32_t count) {
  if (fd_ < 0 || count < 0) return false;
  const off_t end = ::lseek(fd_, 0, SEEK_END);
  if (end < 0 || end + static_cast<std::int64_t>(count) > maxFileSize) return false;
  return writeAll(fd_, end, buffer, count);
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
  if (fd_ < 0 || !flushFd(fd_)) return false;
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
  const int folder = ::open(folderOf(targetPath_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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

std::optional<std::int32_t> regularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > maxFileSize)
    return std::nullopt;
  return static_cast<std::int32_t>(info.st_size);
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::time_t> lastWriteTime(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info.st_mtime;
}

bool makeWritable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (info.st_mode & S_IWUSR) return true;
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}
