/*
 * Opens the paths handed to the program: the first decides the folder, and the given files in that
 * folder are selected once a scan has listed them. Paths are made absolute as plain text, so that
 * names compare byte for byte with those of the rows. The folder goes into AppConfig.archive,
 * which a visible window opens at once and FormShow reads at the first showing. The list must hold
 * at least one path.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cstdlib>
#include <string>
#include <vector>

#include <QItemSelection>
#include <QTableView>

#include "workbench/filelist.h"
#include "workbench/foldertree.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"

namespace {

// The path made absolute and without "." parts, doubled or trailing slashes; its bytes kept as they
// are, since a name need not be UTF-8.
std::string absoluteBytes(const std::string& path) {
  std::string whole = path;
  if (whole.empty() || whole[0] != '/') {
    char* here = ::getcwd(nullptr, 0);
    // getcwd allocates the buffer itself here, hence the free; if it fails, the path is taken from
    // the root.
    whole = std::string(here != nullptr ? here : "/") + "/" + whole;
    std::free(here);
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    const std::size_t slash = std::min(whole.find('/', start), whole.size());
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
      // Resolved by text, without following links: "/a/./b//../c/" becomes "/a/c", and ".." at the
      // root is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

std::string folderOf(const std::string& absolute) {
  const std::size_t slash = absolute.find_last_of('/');
  return slash == 0 ? "/" : absolute.substr(0, slash);
}

}  // namespace

void TMainForm::openPath(const std::string& path) { openPaths({path}); }

void TMainForm::openPaths(const std::vector<std::string>& paths) {
  const std::string target = absoluteBytes(paths.front());
  struct stat info {};
  // A path that cannot be examined counts as a file, so its parent folder is opened.
  const bool isFolder = ::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  const std::string folder = isFolder ? target : folderOf(target);
  AppConfig.archive = folder;
  std::set<std::string> names;
  for (const std::string& path : paths) {
    const std::string file = absoluteBytes(path);
    if (file != folder && folderOf(file) == folder) names.insert(file.substr(file.find_last_of('/') + 1));
  }
  if (!names.empty()) {
    // Connected before the folder is opened below, and for one scan only, so that a later refresh
    // does not select these files again.
    connect(
        this, &TMainForm::scanFinished, this,
        [this, names] {
          QItemSelection rows;
          int first = -1;
          for (int row = 0; row < filesModel->rowCount(); ++row)
            if (names.count(filesModel->row(row).fileName) != 0) {
              rows.select(filesModel->index(row, 0), filesModel->index(row, ListColumnCount - 1));
              if (first < 0) first = row;
            }
          if (first < 0) return;
          files->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
          // NoUpdate moves the current row without undoing the selection just made.
          files->selectionModel()->setCurrentIndex(filesModel->index(first, 0), QItemSelectionModel::NoUpdate);
          files->scrollTo(filesModel->index(first, 0));
        },
        Qt::SingleShotConnection);
  }
  if (isVisible() && ShellTreeView1->selectFolder(AppConfig.archive)) ShellTreeView1FolderSelected();
}
