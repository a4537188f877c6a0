// The folder tree: the folders of the file system from its root, one selected at a time.
#pragma once

#include <QTreeView>

#include <string>

class QFileSystemModel;

class FolderTree : public QTreeView {
  Q_OBJECT
public:
  explicit FolderTree(QWidget* parent = nullptr);

  // The path of the selected folder; empty when none is selected.
  std::string selectedPath() const;
  // Selects and shows the folder without raising folderSelected; false when it is not in the tree.
  bool selectFolder(const std::string& path);

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

signals:
  // The user selected a folder.
  void folderSelected();

private:
  QFileSystemModel* folders_;
  bool quiet_ = false;  // set while the selection moves for a reason other than the user
  bool scrollPending_ = false;  // a folder selected by path is kept in view
};
