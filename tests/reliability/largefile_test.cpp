// Files of more than 4 GiB: a small real file of each row, grown by a sparse hole where its format
// allows bytes that no reader looks at, lists with its title and play time and, where the format's
// tag is changed in place, saves and reads back. The hole takes no room on the disk; a save that
// rewrote the file would, and is caught by the file's inode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "sampleregistry.h"
#include "savedvalues.h"
#include "core/dispatch.h"

namespace {

// The disk must take the small files and what a save writes in place.
constexpr std::uint64_t neededRoom = std::uint64_t{64} << 20;

std::uint64_t freeRoom(const std::string& folder) {
  struct statvfs info {};
  return ::statvfs(folder.c_str(), &info) == 0 ? std::uint64_t{info.f_bavail} * info.f_frsize : 0;
}

// Writes head, the hole and tail; false when the file system does not keep the hole sparse.
bool writeGrown(const std::string& path, const GrownLayout& layout) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const auto tailAt = static_cast<off_t>(layout.head.size() + holeSize);
  bool written = ::pwrite(fd, layout.head.data(), layout.head.size(), 0) == static_cast<ssize_t>(layout.head.size()) &&
                 ::ftruncate(fd, tailAt) == 0 &&
                 ::pwrite(fd, layout.tail.data(), layout.tail.size(), tailAt) == static_cast<ssize_t>(layout.tail.size());
  struct stat info {};
  written = written && ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_blocks) * 512 < neededRoom;
  ::close(fd);
  return written;
}

struct FileFacts {
  ino_t inode = 0;
  std::uint64_t size = 0;
};

FileFacts factsOf(const std::string& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return {info.st_ino, static_cast<std::uint64_t>(info.st_size)};
}

audiotag textsTitled(const std::string& title) {
  audiotag texts = smallTexts();
  texts.Title = title;
  return texts;
}

class LargeFile : public testing::TestWithParam<const RowDeclaration*> {};

TEST_P(LargeFile, ListsAndSavesInPlacePastFourGibibytes) {
  const RowDeclaration& declaration = *GetParam();
  const std::string extension = declaration.extensions.front();
  const RowSamples* samples = registeredSamples(declaration);
  if (samples == nullptr || !samples->holeLayout)
    GTEST_SKIP() << "no way known to grow a file of the row " << declaration.settingsKey;
  const std::string source = taggedSampleFile(declaration);
  if (source.empty()) GTEST_SKIP() << "no encoder for the row " << declaration.settingsKey;
  TempFolder folder;
  if (freeRoom(folder.path()) < neededRoom) GTEST_SKIP() << "less than 64 MiB free in " << folder.path();
  TagDispatch dispatch;
  const FormatRow& row = *dispatch.rowFor("file" + extension);

  // A save on the small file first: the tag then has the room that the row's writer leaves.
  const std::string path = folder.file("large" + extension);
  std::filesystem::copy_file(source, path);
  ASSERT_TRUE(saveEveryBox(path, textsTitled("Before growing")));
  ListEntry small;
  ASSERT_TRUE(row.listEntry(path, small));
  ASSERT_GT(small.duration, 0);
  const std::optional<GrownLayout> layout = samples->holeLayout(readBytes(path));
  ASSERT_TRUE(layout) << "the small file is not laid out as expected";
  std::filesystem::remove(path);
  if (!writeGrown(path, *layout)) GTEST_SKIP() << "the file system keeps no sparse files";

  const FileFacts grown = factsOf(path);
  ListEntry entry;
  ASSERT_TRUE(row.listEntry(path, entry));
  EXPECT_EQ(entry.title, "Before growing");
  EXPECT_NEAR(entry.duration, small.duration, 0.01);
  if (samples->savesInPlace) {
    ASSERT_TRUE(saveEveryBox(path, textsTitled("After growing")));
    const FileFacts saved = factsOf(path);
    EXPECT_EQ(saved.inode, grown.inode) << "the save rewrote the file";
    EXPECT_GT(saved.size, holeSize);
    ASSERT_TRUE(row.listEntry(path, entry));
    EXPECT_EQ(entry.title, "After growing");
    EXPECT_EQ(entry.artist, smallTexts().Artist);
    EXPECT_NEAR(entry.duration, small.duration, 0.01);
  }
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(EveryRow, LargeFile, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
