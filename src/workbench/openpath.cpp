#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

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
    whole = std::string(here != nullptr ? here : "/") + "/" + whole;
    std::free(here);
  }
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= whole.size()) {
    const std::size_t slash = std::min(whole.find('/', start), whole.size());
    const std::string part = whole.substr(start, slash - start);
    if (part == "..") {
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

}  // namespace

void TMainForm::openPath(const std::string& path) {
  const std::string target = absoluteBytes(path);
  struct stat info {};
  const bool isFolder = ::stat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  const std::size_t slash = target.find_last_of('/');
  AppConfig.archive = isFolder ? target : (slash == 0 ? "/" : target.substr(0, slash));
  if (!isFolder) {
    const std::string name = target.substr(slash + 1);
    connect(
        this, &TMainForm::scanFinished, this,
        [this, name] {
          for (int row = 0; row < filesModel->rowCount(); ++row)
            if (filesModel->row(row).fileName == name) {
              files->selectRow(row);
              files->scrollTo(filesModel->index(row, 0));
            }
        },
        Qt::SingleShotConnection);
  }
  if (isVisible() && ShellTreeView1->selectFolder(AppConfig.archive)) ShellTreeView1FolderSelected();
}
