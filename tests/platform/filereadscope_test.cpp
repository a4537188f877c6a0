// The read-through scope that serves the readers of one list entry from one descriptor and a block
// cache: it must read exactly what the file holds, count failure steps as without it, and never
// serve stale bytes once the file is opened for writing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <random>

#include "platform/files.h"
#include "testfiles.h"

namespace {

// Reads of many sizes and places, block edges and the end of the file among them.
struct ReadCase {
  std::int32_t position;
  std::int32_t count;
};

std::vector<ReadCase> readCases(std::int32_t size) {
  std::vector<ReadCase> cases = {{0, 10},       {0, 4096},        {4090, 12},   {4096, 4096}, {8191, 2},
                                 {size - 128, 128}, {size - 3, 10}, {size, 5},   {size + 100, 5}, {100, 20000},
                                 {12000, 3458}, {0, 0},           {size / 2, 3458}};
  std::mt19937 random(11);
  for (int i = 0; i < 200; ++i)
    cases.push_back({static_cast<std::int32_t>(random() % (size + 10)), static_cast<std::int32_t>(random() % 9000)});
  return cases;
}

// What each read gives: the count read and the bytes.
std::vector<std::string> readAll(const std::string& path, const std::vector<ReadCase>& cases) {
  std::vector<std::string> results;
  for (const ReadCase& c : cases) {
    InputFile file(path);  // the readers open the file again and again
    std::string bytes(static_cast<std::size_t>(c.count), '\0');
    const std::int32_t got = file.seek(c.position) ? file.read(bytes.data(), c.count) : -2;
    results.push_back(std::to_string(got) + ":" + bytes.substr(0, static_cast<std::size_t>(std::max(got, 0))));
  }
  return results;
}

}  // namespace

TEST(FileReadScope, ServesExactlyWhatTheFileHolds) {
  TempFolder folder;
  const std::string path = folder.file("song.mp3");
  Bytes content(70001);
  std::mt19937 random(5);
  for (auto& byte : content) byte = static_cast<unsigned char>(random());
  writeBytes(path, content);
  const auto cases = readCases(static_cast<std::int32_t>(content.size()));
  const auto direct = readAll(path, cases);
  const FileReadScope scope(path);
  EXPECT_EQ(readAll(path, cases), direct);
}

TEST(FileReadScope, OpensTheFileOnceAndOnlyForItsPath) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, toBytes("OggS and more"));
  writeBytes(folder.file("b.ogg"), toBytes("other"));
  const FileReadScope scope(path);
  InputFile first(path);
  ASSERT_TRUE(first.isOpen());
  ::unlink(path.c_str());
  // Gone from the folder, yet still served from the descriptor the scope opened.
  InputFile again(path);
  ASSERT_TRUE(again.isOpen());
  char bytes[4];
  EXPECT_TRUE(again.readAt(0, bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "OggS");
  EXPECT_TRUE(InputFile(folder.file("b.ogg")).isOpen());
  EXPECT_FALSE(InputFile(folder.file("missing.ogg")).isOpen());
}

TEST(FileReadScope, FailureStepsCountAsWithoutIt) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  writeBytes(path, Bytes(20000, 7));
  const auto cases = readCases(20000);
  filefaults::failAtStep(LONG_MAX);
  readAll(path, cases);
  const long direct = filefaults::stepsTaken();
  filefaults::failAtStep(LONG_MAX);
  {
    const FileReadScope scope(path);
    readAll(path, cases);
  }
  EXPECT_EQ(filefaults::stepsTaken(), direct);
  // And the step chosen fails under the scope too.
  const FileReadScope scope(path);
  filefaults::failAtStep(1);
  EXPECT_FALSE(InputFile(path).isOpen());
  filefaults::failAtStep(2);
  InputFile file(path);
  char byte;
  EXPECT_EQ(file.read(&byte, 1), -1);
  filefaults::disarm();
}

TEST(FileReadScope, WritingTheFileDropsWhatWasCached) {
  TempFolder folder;
  const std::string path = folder.file("a.mp3");
  writeBytes(path, toBytes("old bytes"));
  const FileReadScope scope(path);
  char bytes[3];
  ASSERT_TRUE(InputFile(path).readAt(0, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "old");
  {
    const FileEditSession edit(path);
    UpdateFile update;
    ASSERT_TRUE(update.open(edit));
    ASSERT_TRUE(update.writeAt(0, "new", 3) && update.flush());
  }
  ASSERT_TRUE(InputFile(path).readAt(0, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "new");
  {
    const FileEditSession edit(path);
    ReplacementFile replacement(edit);
    ASSERT_TRUE(replacement.create() && replacement.write("fresh", 5) && replacement.commit());
  }
  ASSERT_TRUE(InputFile(path).readAt(0, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "fre");
}

TEST(FileReadScope, AFileOpenedUnderTheScopeOutlivesIt) {
  TempFolder folder;
  const std::string path = folder.file("a.wma");
  writeBytes(path, toBytes("0123456789"));
  InputFile file;
  {
    const FileReadScope scope(path);
    ASSERT_TRUE(file.open(path));
  }
  char bytes[4];
  EXPECT_TRUE(file.readAt(6, bytes, 4));
  EXPECT_EQ(std::string(bytes, 4), "6789");
}
