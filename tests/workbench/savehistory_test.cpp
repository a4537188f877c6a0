// The history of saves: each save keeps what it took, an undo after a restart puts it back once,
// and a file another program changed since, a damaged record or a switched-off journal undo nothing.
#include "core/savehistory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "core/savedtagbytes.h"
#include "core/tagsave.h"
#include "encodedfiles.h"
#include "journalfolder.h"
#include "testfiles.h"

namespace fs = std::filesystem;

namespace {

// One change that sets TITLE to a single value; the other two members stay empty, so a save made
// with it asks for nothing else.
TagChanges titled(const std::string& title) { return {{{KeyChange::Kind::set, "TITLE", {title}}}, {}, std::nullopt}; }

std::string titleOf(const std::string& path) {
  Tag tag;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_TRUE(readWholeTag(path, tag)) << path;
  return tag.firstValue("TITLE");
}

std::vector<fs::path> historyRecords() {
  std::vector<fs::path> records;
  std::error_code error;
  // With the error_code overload a history folder that does not exist gives an empty range instead
  // of an exception, so the result is an empty list. The order of the records is whatever the
  // directory yields.
  for (const auto& entry : fs::recursive_directory_iterator(historyFolder(), error))
    if (entry.path().extension() == ".save") records.push_back(entry.path());
  return records;
}

// The parameter is the name of an encoded sample file, and the same name is used for the working
// copy.
class SaveHistory : public ::testing::TestWithParam<std::string> {
protected:
  void SetUp() override {
    const std::string source = encodedFile(GetParam());
    // An empty path means the sample could not be made; skipping in SetUp keeps the test body from
    // running on a missing file.
    if (source.empty()) GTEST_SKIP() << "no encoder for " << GetParam();
    path = folder.file(GetParam());
    // The tests write to a copy, so the encoded sample stays as it was for others that use it.
    fs::copy_file(source, path);
    // The limits outlast a single test, so they are reset here in case an earlier one changed
    // them.
    setHistoryLimits({});
  }

  JournalFolder journal;
  TempFolder folder;
  std::string path;
};

// One file of each kind of tag: ID3v2, Vorbis comments, ASF, APE.
INSTANTIATE_TEST_SUITE_P(Rows, SaveHistory,
                         ::testing::Values("lame-id3v2.mp3", "oggenc.ogg", "ffmpeg-wmav2.wma", "tone-tagged.ape"));

TEST_P(SaveHistory, UndoPutsBackEachSaveOnceNewestFirst) {
  const std::string original = titleOf(path);
  ASSERT_TRUE(saveTagChanges(path, titled("First")));
  ASSERT_TRUE(saveTagChanges(path, titled("Second")));
  ASSERT_EQ(keptSavesOf(path).size(), 2u);
  // The list starts with the newest save. That is the one that wrote "Second", so the title it
  // found before writing is "First".
  EXPECT_EQ(keptSavesOf(path).front().saved.before.firstValue("TITLE"), "First");

  ASSERT_TRUE(undoLastSave(path));
  EXPECT_EQ(titleOf(path), "First");
  ASSERT_TRUE(undoLastSave(path));
  EXPECT_EQ(titleOf(path), original);
  EXPECT_TRUE(keptSavesOf(path).empty()) << "an undo is no save of its own to undo";
  // With both saves used up, a third undo must report failure and leave the title alone.
  const RowResult none = undoLastSave(path);
  EXPECT_FALSE(none);
  EXPECT_EQ(titleOf(path), original);
}

TEST_P(SaveHistory, AFileChangedSinceIsLeftAlone) {
  ASSERT_TRUE(saveTagChanges(path, titled("Ours")));
  // Another program writes the file after the save.
  const Bytes changed = [&] {
    // One zero byte at the end is enough to make the file differ from what the save left behind.
    Bytes bytes = readBytes(path);
    bytes.push_back(0);
    return bytes;
  }();
  writeBytes(path, changed);
  const RowResult undone = undoLastSave(path);
  EXPECT_FALSE(undone);
  // An ASSERT, since front() on an empty list below would be undefined.
  ASSERT_FALSE(undone.messages.empty());
  EXPECT_NE(undone.messages.front().find("changed after its last save"), std::string::npos);
  // Compares the whole file rather than the title, so a refused undo must not have written
  // anything.
  EXPECT_EQ(readBytes(path), changed);
  EXPECT_EQ(keptSavesOf(path).size(), 1u) << "the refused undo keeps the save";
}

TEST(SaveHistoryRecords, ADamagedOrForeignRecordIsNeverApplied) {
  const std::string source = encodedFile("lame-id3v2.mp3");
  if (source.empty()) GTEST_SKIP() << "no lame";
  const JournalFolder journal;
  const TempFolder folder;
  const std::string path = folder.file("a.mp3");
  fs::copy_file(source, path);
  ASSERT_TRUE(saveTagChanges(path, titled("Kept")));
  const std::vector<fs::path> records = historyRecords();
  ASSERT_EQ(records.size(), 1u);
  const Bytes good = readBytes(records.front());
  // A cut record, each byte flipped in turn (sampled), and the record of another path.
  std::vector<Bytes> damaged = {Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)), {}};
  // The step keeps the samples to 40 at most: a record of 1000 bytes is tried at 0, 26, 52 and so
  // on up to 988, which is 39 places.
  for (std::size_t at = 0; at < good.size(); at += 1 + good.size() / 40) {
    Bytes flipped = good;
    // XOR with a non-zero value is sure to change the byte, and here it alters a single bit, the
    // smallest damage a record can have.
    flipped[at] ^= 0x20;
    damaged.push_back(std::move(flipped));
  }
  for (const Bytes& bytes : damaged) {
    writeBytes(records.front(), bytes);
    EXPECT_TRUE(keptSavesOf(path).empty());
    EXPECT_FALSE(undoLastSave(path));
    EXPECT_EQ(titleOf(path), "Kept");
  }
  // Putting the good bytes back makes the save appear again, which shows that the damage caused
  // the refusals and not the rewriting of the file. The path b.mp3 was never saved to and must not
  // be given the record of a.mp3.
  writeBytes(records.front(), good);
  EXPECT_TRUE(keptSavesOf(folder.file("b.mp3")).empty());
  EXPECT_EQ(keptSavesOf(path).size(), 1u);
}

TEST(SaveHistoryRecords, WhatASaveTookSurvivesTheBytesAndNoCutOfThemReadsAsOne) {
  Picture cover;
  cover.mimeType = "image/png";
  cover.description = "front";
  cover.width = 2;
  // The zero in the middle would cut the data short if it were read up to a terminator instead of
  // by length.
  cover.data = {1, 2, 3, 0, 4};
  SavedTag saved;
  // Two values, a name outside ASCII and an empty value here, and a key with no values at all
  // below, must each come back as they were and not be taken for one another.
  saved.before.fields = {{"TITLE", {"A", "B"}}, {"ÆRØ", {""}}};
  saved.before.pictures = {cover};
  saved.applied.changes = {{"TITLE", {"C"}}, {"ARTIST", {}}};
  saved.applied.cover = {PictureEdit::Action::SetFront, cover};
  saved.applied.pictures = std::vector<Picture>{cover, cover};
  ByteBuffer bytes;
  appendSavedTag(bytes, saved);

  // takeSavedTag moves the span past what it reads, so an empty span afterwards means that no byte
  // was left over.
  ByteSpan whole(bytes);
  const std::optional<SavedTag> read = takeSavedTag(whole);
  ASSERT_TRUE(read);
  EXPECT_TRUE(whole.empty());
  EXPECT_EQ(read->before, saved.before);
  EXPECT_EQ(read->applied.changes, saved.applied.changes);
  EXPECT_EQ(read->applied.cover.picture, cover);
  EXPECT_EQ(read->applied.pictures, saved.applied.pictures);
  // Tries each shorter length from 0 to one byte less than the whole, so a record cut off at any
  // point is refused.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    ByteSpan cut(bytes.data(), size);
    EXPECT_FALSE(takeSavedTag(cut)) << size;
  }
}

TEST(SaveHistoryRecords, PruningDropsTheOldestFirstAndTheJournalOffKeepsNothing) {
  const std::string source = encodedFile("lame-id3v2.mp3");
  if (source.empty()) GTEST_SKIP() << "no lame";
  const JournalFolder journal;
  const TempFolder folder;
  std::vector<std::string> paths;
  for (const char* name : {"1.mp3", "2.mp3", "3.mp3"}) {
    paths.push_back(folder.file(name));
    fs::copy_file(source, paths.back());
    // The titles have the same length and the files the same source, which keeps the three records
    // close in size for the limit below.
    ASSERT_TRUE(saveTagChanges(paths.back(), titled(name)));
  }
  const std::vector<fs::path> records = historyRecords();
  ASSERT_EQ(records.size(), 3u);
  // Room for two records of the first one's size, so of the three the oldest, that of 1.mp3, has
  // to go.
  setHistoryLimits({static_cast<std::int64_t>(fs::file_size(records.front()) * 2), 30});
  pruneHistory();
  EXPECT_TRUE(keptSavesOf(paths[0]).empty());
  EXPECT_EQ(keptSavesOf(paths[1]).size(), 1u);
  EXPECT_EQ(keptSavesOf(paths[2]).size(), 1u);
  // The byte limit now leaves ample room, so it is the second limit at 0 that clears out the
  // remaining records.
  setHistoryLimits({std::int64_t{1} << 30, 0});
  pruneHistory();
  EXPECT_TRUE(historyRecords().empty());
  setHistoryLimits({});

  ::setenv("VELMORA_JOURNAL", "off", 1);
  // The save itself must still succeed with the journal off. Earlier saves in this process were
  // recorded, so the variable has to take effect at the time of the save.
  ASSERT_TRUE(saveTagChanges(paths[0], titled("Unkept")));
  ::unsetenv("VELMORA_JOURNAL");
  EXPECT_TRUE(historyRecords().empty());
}

}  // namespace
