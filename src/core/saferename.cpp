/*
 * Moves a file to a new path without replacing another, making the folders it needs first and
 * recording them in ChangedFile. renameBack uses that record to undo the move and clear away those
 * folders. When a rename fails, the folders made for it are removed before the failure is
 * returned.
 */
#include "core/saferename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/renamefile.h"

namespace {

std::string renameFailure(const std::string& from, const std::string& to, int error) {
  const std::string reason = error == EEXIST ? "Another file has that name" : std::strerror(error);
  return "Can not rename the file: " + from + " -> " + to + ": " + reason;
}

void removeEmptyFolders(const std::vector<std::string>& folders) {
  // Innermost first, as a folder can only go once its subfolder has. rmdir refuses a folder that
  // holds anything, so what others put there stays.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) ::rmdir(folder->c_str());
}

// Makes every missing folder of the path's folder; made lists them, outermost first. 0 or an errno.
int makeFoldersOf(const std::string& path, std::vector<std::string>& made) {
  // Starts at 1 to pass over the root's slash. For "/m/A/B/x.ogg" it tries "/m", "/m/A" and
  // "/m/A/B"; the file name is never made a folder.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0777) == 0) made.push_back(folder);
    else if (errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

RowResult renameFile(const std::string& from, const std::string& to, ChangedFile& changed) {
  std::vector<std::string> made;
  int error = makeFoldersOf(to, made);
  if (error == 0) error = renameWithoutReplacing(from, to);
  if (error != 0) {
    removeEmptyFolders(made);
    return RowResult::failed({renameFailure(from, to, error)});
  }
  changed.path = to;
  changed.renamedFrom = from;
  changed.madeFolders = std::move(made);
  return RowResult::done();
}

RowResult renameBack(const ChangedFile& file, ChangedFile& restored) {
  if (const int error = renameWithoutReplacing(file.path, file.renamedFrom); error != 0)
    return RowResult::failed({renameFailure(file.path, file.renamedFrom, error)});
  // Only after the file has left, since until then its folder is not empty.
  removeEmptyFolders(file.madeFolders);
  restored.path = file.renamedFrom;
  restored.renamedFrom = file.path;
  return RowResult::done();
}
