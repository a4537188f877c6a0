/*
 * Walks the tree with a stack of relative paths: run takes one off, readFolder reports its files
 * and hands back its sub-folders, and run stacks those. Only names wait on the stack, so one
 * folder is open at a time. The set of device and inode pairs, shared by all steps, keeps linked
 * folders from being read twice.
 */
#include "core/folderwalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "core/listing.h"

namespace {

// Closes the folder on every way out of readFolder, also when a callback raises.
struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

using FolderIdentity = std::pair<dev_t, ino_t>;

// Good for one run, as the set and the count are not reset. It keeps references to the root and
// the calls, which must outlive it.
class Walk {
public:
  Walk(const std::string& root, bool recursive, const FolderWalkCalls& calls)
      : root_(root), recursive_(recursive), calls_(calls) {}

  std::size_t run() {
    // Marks the root as seen, so a link back to it is not followed. If stat fails the walk still
    // goes on, and opening the folder decides.
    if (struct stat info {}; ::stat(root_.c_str(), &info) == 0) seen_.insert({info.st_dev, info.st_ino});
    std::vector<std::string> pending{""};
    // Depth first, each folder's sub-folders in the order read, without recursion: a deep tree
    // cannot exhaust the stack.
    while (!pending.empty() && !stopped()) {
      const std::string relative = std::move(pending.back());
      pending.pop_back();
      std::vector<std::string> subfolders;
      readFolder(relative, subfolders);
      // Pushed in reverse because the last one is taken first: with a and b read, b goes in before
      // a, and a comes out next.
      pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return unreadable_;
  }

private:
  bool stopped() const { return calls_.stopped && calls_.stopped(); }

  void fail(const std::string& relative, bool opened) {
    // Saved before the path is built and the callback runs, since either may change errno.
    const int error = errno;
    if (!relative.empty()) ++unreadable_;
    if (calls_.unreadable) calls_.unreadable({folderPath(relative), relative.empty(), opened, error});
  }

  std::string folderPath(const std::string& relative) const {
    if (relative.empty()) return root_;
    return (root_.empty() || root_.back() != '/' ? root_ + "/" : root_) + relative;
  }

  void readFolder(const std::string& relative, std::vector<std::string>& subfolders) {
    const std::unique_ptr<DIR, FolderCloser> folder(::opendir(folderPath(relative).c_str()));
    if (!folder) return fail(relative, false);
    const int descriptor = ::dirfd(folder.get());
    while (!stopped()) {
      // readdir returns null both at the end and on an error, and only errno tells them apart. It
      // is cleared before each call because the work on the previous entry may have left a value.
      errno = 0;
      const dirent* entry = ::readdir(folder.get());
      if (entry == nullptr) {
        if (errno != 0) fail(relative, true);
        return;
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Links are followed; entries that vanish meanwhile are passed over.
      struct stat info {};
      if (::fstatat(descriptor, entry->d_name, &info, 0) != 0) continue;
      std::string path = relative.empty() ? name : relative + "/" + name;
      if (S_ISREG(info.st_mode)) {
        if (isScanCandidate(name, info.st_size)) calls_.found({std::move(path), info.st_mtime});
      } else if (recursive_ && S_ISDIR(info.st_mode) && seen_.insert({info.st_dev, info.st_ino}).second) {
        subfolders.push_back(std::move(path));
      }
    }
  }

  const std::string& root_;
  const bool recursive_;
  const FolderWalkCalls& calls_;
  std::set<FolderIdentity> seen_;
  std::size_t unreadable_ = 0;
};

}  // namespace

std::size_t walkFolder(const std::string& root, bool recursive, const FolderWalkCalls& calls) {
  return Walk(root, recursive, calls).run();
}
