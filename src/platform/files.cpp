#include "platform/files.h"

#include <sys/stat.h>

#include "platform/fileio.h"

std::optional<std::int32_t> regularFileSize(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > fileio::maxFileSize)
    return std::nullopt;
  return static_cast<std::int32_t>(info.st_size);
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
