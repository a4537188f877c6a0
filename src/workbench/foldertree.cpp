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
  // The folders load and sort in the background: a folder selected by path is kept in view as they
  // arrive, until the user takes over.
  const auto keepInView = [this] {
    if (scrollPending_ && currentIndex().isValid()) scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
  };
  connect(folders_, &QFileSystemModel::directoryLoaded, this, keepInView);
  connect(folders_, &QAbstractItemModel::rowsInserted, this, keepInView);
  connect(folders_, &QAbstractItemModel::layoutChanged, this, keepInView);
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
  scrollPending_ = true;
  return true;
}

void FolderTree::mousePressEvent(QMouseEvent* event) {
  scrollPending_ = false;
  QTreeView::mousePressEvent(event);
}

void FolderTree::keyPressEvent(QKeyEvent* event) {
  scrollPending_ = false;
  QTreeView::keyPressEvent(event);
}

void FolderTree::wheelEvent(QWheelEvent* event) {
  scrollPending_ = false;
  QTreeView::wheelEvent(event);
}
