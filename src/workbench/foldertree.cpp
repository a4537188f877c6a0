#include "workbench/foldertree.h"

#include <QHeaderView>

#include "workbench/foldermodel.h"

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), folders_(new FolderModel(this)) {
  setModel(folders_);
  header()->hide();
  setIndentation(19);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  expand(folders_->folderIndex("/"));

  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!quiet_) emit folderSelected();
  });
  // A folder removed from the disk moves the selection by itself; that is no choice of the user.
  connect(folders_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { quiet_ = true; });
  connect(folders_, &QAbstractItemModel::rowsRemoved, this, [this] { quiet_ = false; });
  // Opening a folder shows its sub-folders as they are now.
  connect(this, &QTreeView::expanded, folders_, &FolderModel::refresh);
}

std::string FolderTree::selectedPath() const { return folders_->path(currentIndex()); }

bool FolderTree::selectFolder(const std::string& path) {
  const QModelIndex folder = folders_->folderIndex(path);
  if (!folder.isValid()) return false;
  quiet_ = true;
  setCurrentIndex(folder);
  quiet_ = false;
  scrollTo(folder, QAbstractItemView::PositionAtCenter);
  return true;
}
