#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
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

int openFile(const std::string& path, int flags, std::int32_t& size) {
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

int openChecked(const std::string& path, int flags, std::int32_t& size) {
  if (!filefaults::stepSucceeds()) return -1;
  return openFile(path, flags, size);
}

std::int32_t preadAll(int fd, std::int64_t position, void* buffer, std::int32_t count) {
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

std::int32_t readSome(int fd, std::int64_t position, void* buffer, std::int32_t count) {
  if (!filefaults::stepSucceeds()) return -1;
  return preadAll(fd, position, buffer, count);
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

// The last 4 KiB blocks a scope read, least recently used out first. One per thread, made once.
class BlockCache {
public:
  static constexpr std::int32_t blockSize = 4096;
  static constexpr int slotCount = 16;
  // Reads larger than this go to the file directly: they are not the small repeated reads of readers.
  static constexpr std::int32_t largestCachedRead = 4 * blockSize;

  void clear() {
    block_.fill(empty);
    clock_ = 0;
  }

  // Copies count bytes at position of a file of the given size (count already within it);
  // false on a read error.
  bool read(int fd, std::int32_t size, std::int64_t position, char* out, std::int32_t count) {
    while (count > 0) {
      const auto block = static_cast<std::int32_t>(position / blockSize);
      int slot = find(block);
      if (slot < 0) {
        // The first block brings the second along: behind a tag of a few KiB starts the audio.
        const auto last = static_cast<std::int32_t>(
            std::min<std::int64_t>(std::max<std::int64_t>((position + count - 1) / blockSize, block == 0 ? 1 : 0),
                                   (size - 1) / blockSize));
        if ((slot = load(fd, size, block, last)) < 0) return false;
      }
      const auto offset = static_cast<std::int32_t>(position - std::int64_t{block} * blockSize);
      const std::int32_t part = std::min(count, length_[slot] - offset);
      if (part <= 0) return false;  // the file is shorter than when the scope opened it
      std::memcpy(out, data_[slot].data() + offset, static_cast<std::size_t>(part));
      out += part;
      position += part;
      count -= part;
    }
    return true;
  }

private:
  static constexpr std::int32_t empty = -1;
  static constexpr std::int32_t reserved = -2;  // chosen for the blocks being read

  int find(std::int32_t block) {
    for (int slot = 0; slot < slotCount; ++slot)
      if (block_[slot] == block) {
        used_[slot] = ++clock_;
        return slot;
      }
    return -1;
  }

  // Reads the blocks first to last that are missing from first on, with one system call; the slot
  // of first, or -1 on a read error.
  int load(int fd, std::int32_t size, std::int32_t first, std::int32_t last) {
    std::array<int, slotCount / 2> slots;
    std::array<iovec, slotCount / 2> pieces;
    int count = 0;
    for (std::int32_t block = first; block <= last && count < static_cast<int>(slots.size()); ++block) {
      if (block != first && find(block) >= 0) break;
      int victim = -1;
      for (int slot = 0; slot < slotCount && (victim < 0 || block_[victim] != empty); ++slot)
        if (block_[slot] == empty || (block_[slot] != reserved && (victim < 0 || used_[slot] < used_[victim])))
          victim = slot;
      block_[victim] = reserved;
      used_[victim] = ++clock_;
      slots[count] = victim;
      pieces[count] = {data_[victim].data(), static_cast<std::size_t>(blockSize)};
      ++count;
    }
    const std::int64_t start = std::int64_t{first} * blockSize;
    const std::int64_t wanted = std::min<std::int64_t>(std::int64_t{count} * blockSize, size - start);
    ssize_t got;
    do got = ::preadv(fd, pieces.data(), count, start);
    while (got < 0 && errno == EINTR);
    if (got < std::min<std::int64_t>(wanted, blockSize)) {
      for (int i = 0; i < count; ++i) block_[slots[i]] = empty;
      return -1;
    }
    for (int i = 0; i < count; ++i) {
      block_[slots[i]] = first + i;
      length_[slots[i]] = static_cast<std::int32_t>(std::clamp<std::int64_t>(got - std::int64_t{i} * blockSize, 0, blockSize));
    }
    return slots[0];
  }

  std::array<std::int32_t, slotCount> block_{};
  std::array<std::int32_t, slotCount> length_{};
  std::array<std::uint32_t, slotCount> used_{};
  std::uint32_t clock_ = 0;
  std::array<std::array<char, blockSize>, slotCount> data_;
};

BlockCache& threadBlockCache() {
  thread_local const std::unique_ptr<BlockCache> cache = std::make_unique<BlockCache>();
  return *cache;
}

thread_local FileReadScope* activeScope = nullptr;

}  // namespace

// One descriptor of a file, shared by its scope and every InputFile the scope serves; the last of
// them closes it.
struct SharedReadFile {
  int fd = -1;
  std::int32_t size = 0;
  int users = 1;
  BlockCache* cache = nullptr;  // while the scope lives and owns the thread's cache

  std::int32_t read(std::int64_t position, void* buffer, std::int32_t count) {
    if (position >= size || count == 0) return 0;
    count = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - position));
    if (cache == nullptr || count > BlockCache::largestCachedRead) return preadAll(fd, position, buffer, count);
    return cache->read(fd, size, position, static_cast<char*>(buffer), count) ? count : -1;
  }
};

namespace {

void release(SharedReadFile*& shared) {
  if (shared != nullptr && --shared->users == 0) {
    ::close(shared->fd);
    delete shared;
  }
  shared = nullptr;
}

}  // namespace

FileReadScope::FileReadScope(std::string path) : path_(std::move(path)), outer_(activeScope) {
  activeScope = this;
}

FileReadScope::~FileReadScope() {
  activeScope = outer_;
  if (shared_ != nullptr) shared_->cache = nullptr;
  release(shared_);
}

SharedReadFile* FileReadScope::serving(const std::string& path) {
  for (FileReadScope* scope = activeScope; scope != nullptr; scope = scope->outer_) {
    if (scope->path_ != path) continue;
    if (scope->shared_ == nullptr) {
      auto shared = std::make_unique<SharedReadFile>();
      shared->fd = openFile(path, O_RDONLY, shared->size);
      if (shared->fd < 0) return nullptr;
      // Only the outermost scope caches: scopes inside it would share the thread's blocks.
      if (scope->outer_ == nullptr) {
        shared->cache = &threadBlockCache();
        shared->cache->clear();
      }
      scope->shared_ = shared.release();
    }
    ++scope->shared_->users;
    return scope->shared_;
  }
  return nullptr;
}

void FileReadScope::forget(const std::string& path) {
  for (FileReadScope* scope = activeScope; scope != nullptr; scope = scope->outer_) {
    if (scope->path_ != path || scope->shared_ == nullptr) continue;
    scope->shared_->cache = nullptr;
    release(scope->shared_);
  }
}

bool InputFile::open(const std::string& path) {
  close();
  position_ = 0;
  if (activeScope != nullptr) {
    if (!filefaults::stepSucceeds()) return false;
    if ((shared_ = FileReadScope::serving(path)) != nullptr) {
      fd_ = shared_->fd;
      size_ = shared_->size;
      return true;
    }
    fd_ = openFile(path, O_RDONLY, size_);
    return fd_ >= 0;
  }
  fd_ = openChecked(path, O_RDONLY, size_);
  return fd_ >= 0;
}

void InputFile::close() {
  if (shared_ != nullptr) release(shared_);
  else if (fd_ >= 0) ::close(fd_);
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
  std::int32_t n;
  if (shared_ == nullptr) n = readSome(fd_, position_, buffer, count);
  else n = filefaults::stepSucceeds() ? shared_->read(position_, buffer, count) : -1;
  if (n > 0) position_ += n;
  return n;
}

bool InputFile::readExact(void* buffer, std::int32_t count) { return read(buffer, count) == count; }

bool InputFile::readAt(std::int32_t position, void* buffer, std::int32_t count) {
  return seek(position) && readExact(buffer, count);
}

bool UpdateFile::open(const std::string& path) {
  close();
  FileReadScope::forget(path);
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
  FileReadScope::forget(targetPath_);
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
  FileReadScope::forget(targetPath_);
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

bool makeWritable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  if (info.st_mode & S_IWUSR) return true;
  return ::chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}
