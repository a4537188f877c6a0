#include "platform/filereadscope.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/fileio.h"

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
  bool read(int fd, std::int64_t size, std::int64_t position, char* out, std::int32_t count) {
    while (count > 0) {
      const std::int64_t block = position / blockSize;
      int slot = find(block);
      if (slot < 0) {
        // The first block brings the second along: behind a tag of a few KiB starts the audio.
        const std::int64_t last =
            std::min<std::int64_t>(std::max<std::int64_t>((position + count - 1) / blockSize, block == 0 ? 1 : 0),
                                   (size - 1) / blockSize);
        if ((slot = load(fd, size, block, last)) < 0) return false;
      }
      const auto offset = static_cast<std::int32_t>(position - block * blockSize);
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
  static constexpr std::int64_t empty = -1;
  static constexpr std::int64_t reserved = -2;  // chosen for the blocks being read

  int find(std::int64_t block) {
    for (int slot = 0; slot < slotCount; ++slot)
      if (block_[slot] == block) {
        used_[slot] = ++clock_;
        return slot;
      }
    return -1;
  }

  // Reads the blocks first to last that are missing from first on, with one system call; the slot
  // of first, or -1 on a read error.
  int load(int fd, std::int64_t size, std::int64_t first, std::int64_t last) {
    std::array<int, slotCount / 2> slots;
    std::array<iovec, slotCount / 2> pieces;
    int count = 0;
    for (std::int64_t block = first; block <= last && count < static_cast<int>(slots.size()); ++block) {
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
    const std::int64_t start = first * blockSize;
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

  std::array<std::int64_t, slotCount> block_{};
  std::array<std::int32_t, slotCount> length_{};
  std::array<std::uint32_t, slotCount> used_{};
  std::uint32_t clock_ = 0;
  std::array<std::array<char, blockSize>, slotCount> data_;
};

namespace {

BlockCache& threadBlockCache() {
  thread_local const std::unique_ptr<BlockCache> cache = std::make_unique<BlockCache>();
  return *cache;
}

thread_local FileReadScope* activeScope = nullptr;

}  // namespace

std::int32_t SharedReadFile::read(std::int64_t position, void* buffer, std::int32_t count) {
  if (position >= size || count == 0) return 0;
  count = static_cast<std::int32_t>(std::min<std::int64_t>(count, size - position));
  if (cache == nullptr || count > BlockCache::largestCachedRead) return fileio::preadAll(fd, position, buffer, count);
  return cache->read(fd, size, position, static_cast<char*>(buffer), count) ? count : -1;
}

void SharedReadFile::release(SharedReadFile*& shared) {
  if (shared != nullptr && --shared->users == 0) {
    ::close(shared->fd);
    delete shared;
  }
  shared = nullptr;
}

FileReadScope::FileReadScope(std::string path) : path_(std::move(path)), outer_(activeScope) {
  activeScope = this;
}

FileReadScope::~FileReadScope() {
  activeScope = outer_;
  if (shared_ != nullptr) shared_->cache = nullptr;
  SharedReadFile::release(shared_);
}

bool FileReadScope::anyActive() { return activeScope != nullptr; }

SharedReadFile* FileReadScope::serving(const std::string& path) {
  for (FileReadScope* scope = activeScope; scope != nullptr; scope = scope->outer_) {
    if (scope->path_ != path) continue;
    if (scope->shared_ == nullptr) {
      auto shared = std::make_unique<SharedReadFile>();
      shared->fd = fileio::openFile(path, O_RDONLY, shared->size);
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
    SharedReadFile::release(scope->shared_);
  }
}
