/*
 * Answers questions about a path and reads or writes a small file in one call. The questions
 * follow symbolic links, since they use stat. Reading goes through InputFile, so it takes part in
 * read scopes and counted steps, while writing uses the plain calls and overwrites the file in
 * place.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fileio.h"

std::optional<std::int64_t> regularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_size;
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<ByteBuffer> readWholeFile(const std::string& path, std::int64_t maxBytes) {
  const std::optional<std::int64_t> size = regularFileSize(path);
  InputFile file;
  // The size is compared again after opening, because the file may have changed since stat. The
  // limit also keeps the casts to 32 bits below valid.
  if (!size || *size > maxBytes || !file.open(path) || file.size() != *size) return std::nullopt;
  ByteBuffer bytes(static_cast<std::size_t>(*size));
  if (*size > 0 && !file.readAt(0, bytes.data(), static_cast<std::int32_t>(*size))) return std::nullopt;
  return bytes;
}

bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  int fd;
  // Not truncated on open: what is there is emptied only once it is known to be a regular file.
  do fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return fileio::failed();
  struct stat info {};
  bool written = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(fd, 0) == 0 &&
                 fileio::writeAll(fd, 0, bytes.data(), static_cast<std::int64_t>(bytes.size())) && ::fsync(fd) == 0;
  // The reason is noted before close, which could overwrite errno.
  if (!written) fileio::failed();
  // close can itself report an error, so it too decides the result.
  if (::close(fd) != 0) written = fileio::failed();
  return written;
}
