// The folders of the file system as a tree model, each named by its exact bytes: a folder name need
// not be UTF-8, and a QString could not carry such a name back to the file system.
#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <memory>
#include <string>
#include <vector>

// Whether the path names a folder (a link to one counts).
bool isFolder(const std::string& path);

class FolderModel : public QAbstractItemModel {
  Q_OBJECT
public:
  explicit FolderModel(QObject* parent = nullptr);
  ~FolderModel() override;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;
  QVariant data(const QModelIndex& index, int role) const override;

  // The folder's path; empty for no folder.
  std::string path(const QModelIndex& folder) const;
  // The folder of an absolute path, reading the folders on the way (hidden ones too when named);
  // invalid when there is no such folder.
  QModelIndex folderIndex(const std::string& path);
  // Reads the folder's sub-folders again: new ones come in, vanished ones go.
  void refresh(const QModelIndex& folder);

private:
  struct Node;
  Node* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const Node* node) const;
  std::string pathOf(const Node* node) const;
  // Adds a sub-folder at its place in the name order.
  Node* insertChild(Node* node, const std::string& name);
  void load(Node* node);

  std::unique_ptr<Node> root_;  // invisible; its one child is "/"
  QIcon folderIcon_;
};
