// The folder tree: the folders of the file system from its root, one selected at a time.
#pragma once

#include <QTreeView>

#include <string>

class FolderModel;

class FolderTree : public QTreeView {
  Q_OBJECT
public:
  explicit FolderTree(QWidget* parent = nullptr);

  // The path of the selected folder, as its bytes; empty when none is selected.
  std::string selectedPath() const;
  // Selects and shows the folder without raising folderSelected; false when it is not in the tree.
  bool selectFolder(const std::string& path);
  FolderModel* folders() const { return folders_; }

signals:
  // The user selected a folder.
  void folderSelected();

private:
  FolderModel* folders_;
  int quietDepth_ = 0;  // above 0 while the selection moves for a reason other than the user
};
