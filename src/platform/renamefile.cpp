#include "platform/renamefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace {

int renameOnce(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  // No RENAME_NOREPLACE here: a link fails on an existing name just the same.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

std::string_view folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// The new name is the file's own name spelled otherwise, as a file system that ignores case sees it.
bool namesTheSameFile(const std::string& from, const std::string& to) {
  struct stat fromInfo {}, toInfo {};
  return folderOf(from) == folderOf(to) && ::lstat(from.c_str(), &fromInfo) == 0 &&
         ::lstat(to.c_str(), &toInfo) == 0 && fromInfo.st_dev == toInfo.st_dev && fromInfo.st_ino == toInfo.st_ino &&
         fromInfo.st_nlink == 1;
}

}  // namespace

int renameWithoutReplacing(const std::string& from, const std::string& to) {
  const int error = renameOnce(from, to);
  if (error != EEXIST || !namesTheSameFile(from, to)) return error;
  const std::string aside = std::string(folderOf(from)) + ".velmora-rename-" + std::to_string(::getpid());
  if (const int asideError = renameOnce(from, aside); asideError != 0) return asideError;
  const int renamed = renameOnce(aside, to);
  if (renamed != 0) renameOnce(aside, from);
  return renamed;
}
