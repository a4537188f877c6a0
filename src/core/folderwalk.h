// The walk over a folder, and on request over all its sub-folders, picking the files the list shows.
// The folder scan and the command-line lister share it, so both find the same files.
#pragma once

#include <cerrno>
#include <ctime>
#include <functional>
#include <string>

struct WalkedFile {
  std::string relativePath;  // from the walked folder, "/" between the parts; its bytes as they are
  std::time_t modified = 0;
};

// A folder the walk could not open or not read to its end. The walked folder itself is one too.
struct UnreadableFolder {
  std::string path;
  bool walkedFolder = false;  // the folder the walk started from
  bool opened = false;  // it was opened, but reading its entries failed on the way
  int error = 0;        // errno
};

struct FolderWalkCalls {
  std::function<void(WalkedFile file)> found;
  // May raise, which ends the walk.
  std::function<void(const UnreadableFolder& folder)> unreadable;
  // Asked between entries: true ends the walk there.
  std::function<bool()> stopped;
};

// Files come out as each folder is read: those of a folder before its sub-folders. A folder reached a
// second time (by a link, or a link back up the tree) is not read again. Returns how many sub-folders
// could not be read.
std::size_t walkFolder(const std::string& root, bool recursive, const FolderWalkCalls& calls);
