/*
 * Runs walkFolder over a temporary tree and checks which files, unreadable folders and skip count
 * it hands back. The fixture builds the tree before each test; the walk helper gathers the
 * callbacks' data and the return value into one WalkResult, which the tests examine once the walk
 * is over. The cases range from a flat listing to a locked sub-folder, a missing root and a walk
 * told to stop early.
 */
#include "core/folderwalk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "permissionchecks.h"
#include "testfiles.h"

namespace {

struct WalkResult {
  std::vector<std::string> files;  // sorted
  std::vector<UnreadableFolder> unreadable;
  // The return value of walkFolder, kept apart from unreadable because the two can differ: a
  // missing root adds one entry there and leaves this at 0.
  std::size_t skipped = 0;
};

WalkResult walk(const std::string& root, bool recursive, std::function<bool()> stopped = {}) {
  WalkResult result;
  FolderWalkCalls calls;
  calls.found = [&](WalkedFile file) { result.files.push_back(file.relativePath); };
  calls.unreadable = [&](const UnreadableFolder& folder) { result.unreadable.push_back(folder); };
  // Without a third argument this stays an empty std::function, so walkFolder has to cope with a
  // stop question that cannot be called.
  calls.stopped = std::move(stopped);
  result.skipped = walkFolder(root, recursive, calls);
  // Directory order is up to the file system; sorting by bytes puts "Album" before "caf\xE9"
  // before "top.mp3" on any of them.
  std::sort(result.files.begin(), result.files.end());
  return result;
}

// Albums in nested folders, a name that is not UTF-8, files no row takes, an empty file, a folder
// named like an audio file, a link back up the tree and two links to one folder outside it.
class FolderWalk : public ::testing::Test {
protected:
  void SetUp() override {
    namespace fs = std::filesystem;
    // Parents stand before their children, since create_directory makes one level only.
    for (const char* folder : {"Album 1", "Album 1/CD 2", "Album 2", "caf\xE9", "sub.mp3"})
      fs::create_directory(tree.file(folder));
    for (const char* name : {"top.mp3", "Album 1/01.ogg", "Album 1/CD 2/02.APE", "Album 2/03.wma",
                             "caf\xE9/\xFF.mp3", "Album 2/notes.txt"})
      writeBytes(tree.file(name), toBytes("data"));
    writeBytes(tree.file("Album 2/empty.mp3"), {});
    // A relative target counts from the folder that holds the link, so "../.." leads from "Album
    // 1/CD 2" to the root of the tree.
    fs::create_directory_symlink("../..", tree.file("Album 1/CD 2/up"));
    writeBytes(outside.file("linked.mp3"), toBytes("data"));
    fs::create_directory_symlink(outside.path(), tree.file("link A"));
    fs::create_directory_symlink(outside.path(), tree.file("link B"));
  }

  TempFolder tree;
  TempFolder outside;
};

}  // namespace

TEST_F(FolderWalk, FlatListsTheFolderOnly) {
  const WalkResult result = walk(tree.path(), false);
  EXPECT_EQ(result.files, std::vector<std::string>{"top.mp3"});
  EXPECT_EQ(result.skipped, 0u);
}

TEST_F(FolderWalk, RecursiveListsEveryFolderOnceAndFollowsLinksOnce) {
  const WalkResult result = walk(tree.path(), true);
  // Five audio files of the tree plus linked.mp3 once; notes.txt, empty.mp3 and the folder sub.mp3
  // stay out.
  ASSERT_EQ(result.files.size(), 6u);
  const std::vector<std::string> expected{"Album 1/01.ogg", "Album 1/CD 2/02.APE", "Album 2/03.wma",
                                          "caf\xE9/\xFF.mp3", "top.mp3"};
  std::vector<std::string> withoutLink = result.files;
  // Either link may be met first, so both paths are accepted and the entry is removed before the
  // fixed list is compared.
  const auto linked = std::find_if(withoutLink.begin(), withoutLink.end(),
                                   [](const std::string& path) { return path.ends_with("/linked.mp3"); });
  ASSERT_NE(linked, withoutLink.end());
  EXPECT_TRUE(*linked == "link A/linked.mp3" || *linked == "link B/linked.mp3") << *linked;
  withoutLink.erase(linked);
  EXPECT_EQ(withoutLink, expected) << "the link back up the tree is not followed into a loop";
  EXPECT_TRUE(result.unreadable.empty());
}

TEST_F(FolderWalk, UnreadableSubFoldersAreSkippedAndCounted) {
  std::filesystem::create_directory(tree.file("locked"));
  writeBytes(tree.file("locked/hidden.mp3"), toBytes("data"));
  ::chmod(tree.file("locked").c_str(), 0);
  WalkResult result;
  {
    const PermissionChecks checks;
    // Tries the folder directly, because some accounts can read it in spite of its mode.
    // GTEST_SKIP returns at once, so the mode is put back before it.
    if (DIR* probe = ::opendir(tree.file("locked").c_str())) {
      ::closedir(probe);
      ::chmod(tree.file("locked").c_str(), 0700);
      GTEST_SKIP() << "a folder of mode 000 can still be read here (root with its capabilities kept)";
    }
    result = walk(tree.path(), true);
  }
  ::chmod(tree.file("locked").c_str(), 0700);
  EXPECT_EQ(result.skipped, 1u);
  ASSERT_EQ(result.unreadable.size(), 1u);
  EXPECT_EQ(result.unreadable[0].path, tree.file("locked"));
  EXPECT_FALSE(result.unreadable[0].walkedFolder);
  EXPECT_EQ(result.unreadable[0].error, EACCES);
  EXPECT_EQ(result.files.size(), 6u) << "the rest of the tree is still listed";
}

TEST_F(FolderWalk, AMissingRootIsReportedButNotCounted) {
  const WalkResult result = walk(tree.file("gone"), true);
  EXPECT_TRUE(result.files.empty());
  EXPECT_EQ(result.skipped, 0u);
  ASSERT_EQ(result.unreadable.size(), 1u);
  EXPECT_TRUE(result.unreadable[0].walkedFolder);
  EXPECT_EQ(result.unreadable[0].error, ENOENT);
}

TEST_F(FolderWalk, StopsAsSoonAsAsked) {
  int asked = 0;
  // The answers are false for calls 1 to 3 and true from the fourth on, by which time fewer than
  // three files may have been delivered.
  const WalkResult result = walk(tree.path(), true, [&] { return ++asked > 3; });
  EXPECT_LT(result.files.size(), 3u);
  // A stop at the first question must leave no file, so the walk has to ask before it delivers
  // one.
  EXPECT_EQ(walk(tree.path(), true, [] { return true; }).files.size(), 0u);
}
