#include "platform/fileattributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/filefaults.h"
#include "platform/fileio.h"

namespace fileattributes {

namespace {

constexpr const char* accessAcl = "system.posix_acl_access";

// The names of the file's extended attributes, or nothing when it cannot be asked.
bool listNames(int fd, std::vector<char>& names) {
  for (;;) {
    const ssize_t size = ::flistxattr(fd, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;  // a file system without them has none to copy
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = ::flistxattr(fd, names.data(), names.size());
    if (got >= 0) {
      names.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;  // ERANGE: the list grew meanwhile
  }
}

bool readValue(int fd, const char* name, std::vector<char>& value) {
  for (;;) {
    const ssize_t size = ::fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return false;
    value.resize(static_cast<std::size_t>(size));
    const ssize_t got = ::fgetxattr(fd, name, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
}

bool copyExtendedAttributes(int original, int copy) {
  std::vector<char> names;
  if (!listNames(original, names)) return false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    const bool copied = readValue(original, name, value) && ::fsetxattr(copy, name, value.data(), value.size(), 0) == 0;
    // Others (security.*, trusted.*) are copied where this process may set them.
    if (!copied && std::strcmp(name, accessAcl) == 0) return false;
  }
  return true;
}

}  // namespace

bool keepOwner(const struct stat& status, int copy) { return ::fchown(copy, status.st_uid, status.st_gid) == 0; }

bool copy(int original, const struct stat& status, int copy) {
  if (!filefaults::stepSucceeds()) return fileio::failed();
  // The ACL goes before the mode: the mode's group bits are the ACL's mask and must end as they were.
  if (copyExtendedAttributes(original, copy) && ::fchmod(copy, status.st_mode & 07777) == 0) return true;
  return fileio::failed();
}

}  // namespace fileattributes
