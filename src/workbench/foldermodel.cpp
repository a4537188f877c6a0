/*
 * Presents the disk's folders as a tree that is read one level at a time, when a view asks for
 * more or a path is looked up. Each model index carries a pointer to its node, and a node's path
 * is rebuilt by climbing its parents, so only single names are stored. Loading, inserting and
 * refreshing all keep siblings in one name order and their stored rows equal to their positions,
 * which index and parent lookups rely on.
 */
#include "workbench/foldermodel.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileIconProvider>

#include <algorithm>

// Children are held by pointer so that a node keeps its address when the vector grows or shifts;
// the model indexes hold that address.
struct FolderModel::Node {
  std::string name;
  Node* parent = nullptr;
  // The node's position in its parent's children, stored so that indexOf needs no search; it must
  // be renumbered whenever an earlier sibling comes or goes.
  int row = 0;
  bool loaded = false;
  std::vector<std::unique_ptr<Node>> children;
};

namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// The "/" folder already ends in a slash: "/" and "srv" give "/srv", "/srv" and "music" give
// "/srv/music".
std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + '/' + name;
}

// Case-insensitive by the names as shown, then by their bytes.
bool comesBefore(const std::string& first, const std::string& second) {
  const int shown = QFile::decodeName(first.c_str()).compare(QFile::decodeName(second.c_str()), Qt::CaseInsensitive);
  // Names that look equal still need a fixed order: "Music" and "music" tie without case, and the
  // bytes put "Music" first.
  return shown != 0 ? shown < 0 : first < second;
}

// The sub-folders of a folder that the tree shows: hidden ones (a leading ".") are left out.
std::vector<std::string> subFolders(const std::string& path) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, FolderCloser> folder(::opendir(path.c_str()));
  if (!folder) return names;
  while (const dirent* entry = ::readdir(folder.get())) {
    const std::string name = entry->d_name;
    if (name.starts_with('.')) continue;
    struct stat info {};
    // With flags 0 a symbolic link is followed, so a link to a folder is listed and a dangling one
    // is skipped.
    if (::fstatat(::dirfd(folder.get()), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), comesBefore);
  return names;
}

}  // namespace

bool isFolder(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FolderModel::FolderModel(QObject* parent)
    : QAbstractItemModel(parent),
      root_(std::make_unique<Node>()),
      folderIcon_(QFileIconProvider().icon(QAbstractFileIconProvider::Folder)) {
  // The invisible root counts as loaded from the start, so load never asks for its path; pathOf
  // would follow its null parent.
  root_->loaded = true;
  root_->children.push_back(std::make_unique<Node>(Node{"/", root_.get(), 0, false, {}}));
}

// Defined here because destroying root_ needs the complete Node, which the header only declares.
FolderModel::~FolderModel() = default;

FolderModel::Node* FolderModel::nodeOf(const QModelIndex& index) const {
  return index.isValid() ? static_cast<Node*>(index.internalPointer()) : root_.get();
}

QModelIndex FolderModel::indexOf(const Node* node) const {
  return node == root_.get() ? QModelIndex() : createIndex(node->row, 0, const_cast<Node*>(node));
}

// Must not be given root_ itself; the climb ends at "/", whose parent is root_.
std::string FolderModel::pathOf(const Node* node) const {
  return node->parent == root_.get() ? node->name : joinPath(pathOf(node->parent), node->name);
}

QModelIndex FolderModel::index(int row, int column, const QModelIndex& parent) const {
  if (!hasIndex(row, column, parent)) return {};
  return indexOf(nodeOf(parent)->children[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderModel::parent(const QModelIndex& child) const {
  return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int FolderModel::rowCount(const QModelIndex& parent) const {
  if (parent.column() > 0) return 0;
  return static_cast<int>(nodeOf(parent)->children.size());
}

int FolderModel::columnCount(const QModelIndex&) const { return 1; }

// A folder not read yet may have sub-folders: it offers to be opened, as file managers do.
bool FolderModel::hasChildren(const QModelIndex& parent) const {
  const Node* node = nodeOf(parent);
  return !node->loaded || !node->children.empty();
}

bool FolderModel::canFetchMore(const QModelIndex& parent) const { return !nodeOf(parent)->loaded; }

void FolderModel::fetchMore(const QModelIndex& parent) { load(nodeOf(parent)); }

void FolderModel::load(Node* node) {
  if (node->loaded) return;
  // Set even when nothing can be read: the folder then stops offering to be opened, and a later
  // refresh can still fill it.
  node->loaded = true;
  const std::vector<std::string> names = subFolders(pathOf(node));
  // Without this the row range announced below would run from 0 to -1.
  if (names.empty()) return;
  beginInsertRows(indexOf(node), 0, static_cast<int>(names.size()) - 1);
  for (const std::string& name : names)
    node->children.push_back(std::make_unique<Node>(Node{name, node, static_cast<int>(node->children.size()), false, {}}));
  endInsertRows();
}

QVariant FolderModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return QFile::decodeName(nodeOf(index)->name.c_str());
  if (role == Qt::DecorationRole) return folderIcon_;
  return {};
}

std::string FolderModel::path(const QModelIndex& folder) const {
  return folder.isValid() ? pathOf(nodeOf(folder)) : std::string();
}

FolderModel::Node* FolderModel::insertChild(Node* node, const std::string& name) {
  auto& children = node->children;
  const auto place = std::find_if(children.begin(), children.end(),
                                  [&](const std::unique_ptr<Node>& child) { return comesBefore(name, child->name); });
  const int row = static_cast<int>(place - children.begin());
  beginInsertRows(indexOf(node), row, row);
  Node* added = children.insert(place, std::make_unique<Node>(Node{name, node, row, false, {}}))->get();
  // Every sibling after the new one has moved down a place, and its row must say so before views
  // are told the insertion is done.
  for (std::size_t later = static_cast<std::size_t>(row) + 1; later < children.size(); ++later)
    children[later]->row = static_cast<int>(later);
  endInsertRows();
  return added;
}

QModelIndex FolderModel::folderIndex(const std::string& path) {
  if (!path.starts_with('/') || !isFolder(path)) return {};
  Node* node = root_->children.front().get();
  std::size_t start = 1;
  while (start < path.size()) {
    // The last name has no slash after it, so the end of the path stands in: in "/srv/music" the
    // names end at 4 and at 10.
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string name = path.substr(start, slash - start);
    start = slash + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") return {};
    // Loading comes before the search and any insertion; a child put into an unread folder would
    // be listed again by a later load.
    load(node);
    const auto found = std::find_if(node->children.begin(), node->children.end(),
                                    [&](const std::unique_ptr<Node>& child) { return child->name == name; });
    // A folder that exists but is not among the children is hidden or newer than the last reading,
    // so it is added by name.
    node = found != node->children.end() ? found->get() : insertChild(node, name);
  }
  return indexOf(node);
}

void FolderModel::refresh(const QModelIndex& folder) {
  Node* node = nodeOf(folder);
  if (!node->loaded || node == root_.get()) return;
  const std::string here = pathOf(node);
  auto& children = node->children;
  // Going from the last row up, an erasure shifts only rows already checked.
  for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
    // Each child is tested on the disk rather than against the listing, so a hidden folder that
    // folderIndex added stays.
    if (isFolder(joinPath(here, children[static_cast<std::size_t>(row)]->name))) continue;
    beginRemoveRows(folder, row, row);
    children.erase(children.begin() + row);
    for (std::size_t later = static_cast<std::size_t>(row); later < children.size(); ++later)
      children[later]->row = static_cast<int>(later);
    endRemoveRows();
  }
  for (const std::string& name : subFolders(here)) {
    const bool known = std::any_of(children.begin(), children.end(),
                                   [&](const std::unique_ptr<Node>& child) { return child->name == name; });
    if (!known) insertChild(node, name);
  }
}
