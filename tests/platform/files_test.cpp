#include "platform/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>

#include "testfiles.h"

TEST(Files, InputFileReadsAndReportsShortReads) {
  TempFolder folder;
  writeBytes(folder.file("a"), toBytes("0123456789"));
  InputFile file(folder.file("a"));
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 10);
  char buffer[8] = {};
  EXPECT_TRUE(file.readAt(6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_FALSE(file.readAt(8, buffer, 4));
  EXPECT_TRUE(file.seek(7));
  EXPECT_EQ(file.read(buffer, 8), 3);
  EXPECT_FALSE(InputFile(folder.file("missing")).isOpen());
  EXPECT_FALSE(InputFile(folder.path()).isOpen());  // a folder is no file
}

TEST(Files, FilesOfTwoGibibytesAreRefused) {
  TempFolder folder;
  const std::string big = folder.file("big");
  writeBytes(big, {});
  std::filesystem::resize_file(big, 1ull << 31);  // sparse
  EXPECT_FALSE(InputFile(big).isOpen());
  EXPECT_FALSE(regularFileSize(big).has_value());
  std::filesystem::resize_file(big, (1ull << 31) - 1);
  EXPECT_TRUE(InputFile(big).isOpen());
}

TEST(Files, ReplacementKeepsPermissionsAndLeavesNoTemporary) {
  TempFolder folder;
  const std::string target = folder.file("song.mp3");
  writeBytes(target, toBytes("old content"));
  ::chmod(target.c_str(), 0640);
  {
    const FileEditSession edit(target);
    InputFile source(target);
    ReplacementFile replacement(edit);
    ASSERT_TRUE(replacement.create());
    ASSERT_TRUE(replacement.write("new ", 4));
    ASSERT_TRUE(replacement.copyFrom(source, 4));
    ASSERT_TRUE(replacement.commit());
  }
  EXPECT_EQ(readBytes(target), toBytes("new content"));
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"song.mp3"});
}

TEST(Files, EveryFailedReplacementStepLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string target = folder.file("song.mp3");
  const Bytes original = toBytes("old content");
  for (long step = 1;; ++step) {
    writeBytes(target, original);
    filefaults::failAtStep(step);
    bool done = false;
    {
      const FileEditSession edit(target);
      InputFile source(target);
      ReplacementFile replacement(edit);
      done = edit.isOpen() && source.isOpen() && replacement.create() && replacement.write("new ", 4) &&
             replacement.copyFrom(source, 4) && replacement.commit();
    }
    const long taken = filefaults::stepsTaken();
    filefaults::disarm();
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"song.mp3"}) << "step " << step;
    if (done) {
      EXPECT_LT(taken, step);  // every step ran before the armed one
      EXPECT_EQ(readBytes(target), toBytes("new content"));
      break;
    }
    EXPECT_EQ(readBytes(target), original) << "step " << step;
  }
}

TEST(Files, UpdateFileWritesInPlaceAndTruncates) {
  TempFolder folder;
  const std::string path = folder.file("a");
  writeBytes(path, toBytes("abcdef"));
  UpdateFile file;
  const FileEditSession edit(path);
  ASSERT_TRUE(file.open(edit));
  EXPECT_TRUE(file.writeAt(2, "XY", 2));
  EXPECT_TRUE(file.truncate(5));
  EXPECT_TRUE(file.writeAt(5, "!", 1));
  EXPECT_TRUE(file.flush());
  file.close();
  EXPECT_EQ(readBytes(path), toBytes("abXYe!"));
  EXPECT_FALSE(UpdateFile().open(FileEditSession(folder.file("missing"))));
}

TEST(Files, AnEditMakesTheFileWritableForItsOwnerOnly) {
  TempFolder folder;
  const std::string path = folder.file("a");
  writeBytes(path, toBytes("x"));
  ::chmod(path.c_str(), 0444);
  EXPECT_TRUE(FileEditSession(path).isOpen());
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_FALSE(FileEditSession(folder.file("missing")).isOpen());
}

TEST(Files, WriteWholeFileMakesOrReplacesARegularFileOnly) {
  TempFolder folder;
  const std::string path = folder.file("cover.jpg");
  EXPECT_TRUE(writeWholeFile(path, toBytes("new image")));
  EXPECT_EQ(readBytes(path), toBytes("new image"));
  writeBytes(path, toBytes("a much longer old content"));
  EXPECT_TRUE(writeWholeFile(path, toBytes("short")));
  EXPECT_EQ(readBytes(path), toBytes("short")) << "nothing of the old content is left behind";

  // A FIFO without a reader must neither block the writer nor take the bytes.
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(writeWholeFile(fifo, toBytes("bytes")));
  EXPECT_FALSE(writeWholeFile(folder.file("missing/cover.jpg"), toBytes("bytes")));
  EXPECT_FALSE(writeWholeFile(folder.path(), toBytes("bytes")));
}
