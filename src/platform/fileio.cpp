/*
 * Wraps the system calls on files so that interrupted calls are repeated and short transfers are
 * carried on to the end. The checked functions first ask the fault seam whether their step may go
 * on, then do the same work as their plain counterparts. Errors mostly end in failed(), which
 * reads errno, so nothing that could overwrite errno may run between the failing call and it.
 * Reads and writes name their position, so the descriptor's own offset is neither used nor moved.
 */
#include "platform/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/failurereason.h"
#include "platform/filefaults.h"

namespace fileio {

namespace {

bool isRegular(int fd, std::int64_t& size) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  size = info.st_size;
  return true;
}

}  // namespace

int openFile(const std::string& path, int flags, std::int64_t& size) {
  int fd;
  do fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    failed();
    return -1;
  }
  // The type and size come from the open descriptor, not the path, so a rename after the open
  // cannot make them describe another file.
  if (!isRegular(fd, size)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int openChecked(const std::string& path, int flags, std::int64_t& size) {
  if (!filefaults::stepSucceeds()) {
    failed();
    return -1;
  }
  return openFile(path, flags, size);
}

std::int32_t preadAll(int fd, std::int64_t position, void* buffer, std::int32_t count) {
  std::int32_t done = 0;
  auto* bytes = static_cast<char*>(buffer);
  while (done < count) {
    // pread may return less than asked: if 60 of 100 bytes arrive, the next round asks for 40 at
    // position + 60.
    const ssize_t n = ::pread(fd, bytes + done, static_cast<size_t>(count - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failed();
      return -1;
    }
    if (n == 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t readChecked(int fd, std::int64_t position, void* buffer, std::int32_t count) {
  if (!filefaults::stepSucceeds()) {
    failed();
    return -1;
  }
  return preadAll(fd, position, buffer, count);
}

// On failure the pieces already written stay in the file; nothing is rolled back.
bool writeAll(int fd, std::int64_t position, const void* buffer, std::int64_t count) {
  const auto* bytes = static_cast<const char*>(buffer);
  std::int64_t done = 0;
  while (done < count) {
    const ssize_t n = ::pwrite(fd, bytes + done, static_cast<size_t>(count - done), position + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed();
    if (n == 0) {
      errno = ENOSPC;  // a write that takes nothing, without an error, has no room left
      return failed();
    }
    done += n;
  }
  return true;
}

bool writeChecked(int fd, std::int64_t position, const void* buffer, std::int64_t count) {
  if (!filefaults::stepSucceeds()) return failed();
  return writeAll(fd, position, buffer, count);
}

bool flushChecked(int fd) {
  if (!filefaults::stepSucceeds() || ::fsync(fd) != 0) return failed();
  return true;
}

// A length of zero means up to the end of the file.
void startFlush(int fd) { ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

bool reserveChecked(int fd, std::int64_t position, std::int64_t count) {
  if (!filefaults::stepSucceeds()) return failed();
  // fallocate rejects a length of zero, so an empty reservation succeeds here; its step has
  // already been counted.
  if (count <= 0) return true;
  int result;
  do result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, position, count);
  while (result != 0 && errno == EINTR);
  // Lack of support is no failure: the caller goes on without a reservation, and a full disk then
  // shows up in the writes.
  if (result == 0 || errno == EOPNOTSUPP || errno == ENOSYS) return true;
  return failed();
}

// A copy of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB, so three write steps and one flush step.
// With size 0 the loop is skipped, and the target is just emptied and flushed.
bool copyChecked(int source, int target, std::int64_t size) {
  constexpr std::int64_t piece = 1 << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::clamp<std::int64_t>(size, 1, piece)));
  for (std::int64_t at = 0; at < size; at += piece) {
    const auto count = static_cast<std::int32_t>(std::min(size - at, piece));
    if (const std::int32_t read = preadAll(source, at, buffer.data(), count); read != count) {
      // preadAll has already noted the reason for an error; a short read sets no errno, so one is
      // supplied below.
      if (read < 0) return false;
      errno = EIO;  // the source is shorter than it was
      return failed();
    }
    if (!writeChecked(target, at, buffer.data(), count)) return false;
  }
  if (::ftruncate(target, size) != 0) return failed();
  return flushChecked(target);
}

bool failed() {
  noteFailureFromErrno(errno);
  return false;
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string folderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Best effort: a folder that cannot be opened or flushed is not reported to the caller.
void flushFolderOf(const std::string& path) {
  const int folder = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
}

}  // namespace fileio
