#include "workbench/foldertree.h"

#include <QFileSystemModel>
#include <QHeaderView>

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent), folders_(new QFileSystemModel(this)) {
  folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  folders_->setReadOnly(true);
  folders_->setRootPath("/");
  setModel(folders_);
  for (int column = 1; column < folders_->columnCount(); ++column) hideColumn(column);
  header()->hide();
  setIndentation(19);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformRowHeights(true);
  expand(folders_->index("/"));

  connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
    if (!quiet_) emit folderSelected();
  });
  // A folder removed from the disk moves the selection by itself; that is no choice of the user.
  connect(folders_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { quiet_ = true; });
  connect(folders_, &QAbstractItemModel::rowsRemoved, this, [this] { quiet_ = false; });
}

std::string FolderTree::selectedPath() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? folders_->filePath(current).toStdString() : std::string();
}

bool FolderTree::selectFolder(const std::string& path) {
  const QModelIndex folder = folders_->index(QString::fromStdString(path));
  if (!folder.isValid()) return false;
  quiet_ = true;
  setCurrentIndex(folder);
  quiet_ = false;
  scrollTo(folder, QAbstractItemView::PositionAtCenter);
  return true;
}
