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
    if (quietDepth_ == 0) emit folderSelected();
  });
  // A folder removed from the disk moves the selection by itself; that is no choice of the user. The
  // removal may happen inside a quiet move (showing a folder opens and rereads its parents), so the
  // quiet spans nest.
  connect(folders_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { ++quietDepth_; });
  connect(folders_, &QAbstractItemModel::rowsRemoved, this, [this] { --quietDepth_; });
  // Opening a folder shows its sub-folders as they are now.
  connect(this, &QTreeView::expanded, folders_, &FolderModel::refresh);
}

std::string FolderTree::selectedPath() const { return folders_->path(currentIndex()); }

bool FolderTree::selectFolder(const std::string& path) {
  const QModelIndex folder = folders_->folderIndex(path);
  if (!folder.isValid()) return false;
  ++quietDepth_;
  setCurrentIndex(folder);
  --quietDepth_;
  scrollTo(folder, QAbstractItemView::PositionAtCenter);
  return true;
}
