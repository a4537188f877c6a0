/*
 * Finds the folder for lasting state from the environment, falling back to the user database, and
 * creates folders with their missing parents.
 */
#include "platform/statefolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/fileio.h"

namespace {

// A relative or unset HOME is passed over for the password entry; without one the result is empty.
std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  const passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

}  // namespace

// The state folder is taken only when absolute, as the XDG base directories ask.
std::string velmoraStateFolder() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
    return std::string(state) + "/velmora";
  return homeFolder() + "/.local/state/velmora";
}

bool makePrivateFolders(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (errno != ENOENT) return false;
  // mkdir makes one level, so parents come first: with only /a there, /a/b is made before /a/b/c.
  const std::string parent = fileio::folderOf(folder);
  if (parent != folder && !makePrivateFolders(parent)) return false;
  // Another process may make the folder after the stat, so EEXIST counts as success.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  fileio::flushFolderOf(folder);
  return true;
}
