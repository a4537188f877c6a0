/*
 * Writes files that end in a hand-built 128-byte tag and checks what TID3v1 makes of them. The
 * tests cover the rule that tells a track number from comment text, the trimming and decoding of
 * fields, and the state of the object after a read that fails or finds no tag. Several tests reuse
 * one object on purpose, so that values left over from an earlier file would show. ReadTag tells
 * whether the bytes could be read, and Exists whether they were a tag.
 */
#include "formats/id3v2/id3v1.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "encodedfiles.h"

namespace {

// A 128-byte tag with every field given as raw bytes (shorter fields are zero-padded).
Bytes id3v1Tag(const std::string& title, const Bytes& comment30, unsigned char genre,
               const std::string& year = "1999") {
  // The parts add up to 128 bytes: 3 for the marker, three fields of 30, 4 for the year, 30 for
  // the comment and 1 for the genre. A wrong width would move the marker away from where the
  // reader looks.
  Bytes tag = toBytes("TAG");
  // Cuts a longer value at the width and fills a shorter one with zeros, so the fields behind it
  // keep their offsets.
  auto field = [&tag](const Bytes& bytes, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) tag.push_back(i < bytes.size() ? bytes[i] : 0);
  };
  field(toBytes(title), 30);
  field(toBytes("Artist"), 30);
  field(toBytes("Album"), 30);
  field(toBytes(year), 4);
  field(comment30, 30);
  tag.push_back(genre);
  return tag;
}

// Makes the 30 comment bytes with full control of the last two. The comment starts at offset 97 of
// the tag, so its bytes 28 and 29 are bytes 125 and 126. Text beyond 28 bytes is cut.
Bytes comment(const std::string& text, unsigned char byte125, unsigned char byte126) {
  Bytes bytes = toBytes(text);
  bytes.resize(28, 0);
  bytes.push_back(byte125);
  bytes.push_back(byte126);
  return bytes;
}

}  // namespace

TEST(ID3v1, ReadsTheLast128BytesOfAFile) {
  TempFolder folder;
  // Filler in front puts the tag at offset 500 of 628, so a reader that looked at the start of the
  // file would find none.
  Bytes file(500, 0xAA);
  const Bytes tag = id3v1Tag("Song", comment("Nice", 0, 0), 17);
  file.insert(file.end(), tag.begin(), tag.end());
  writeBytes(folder.file("a.mp3"), file);

  TID3v1 id3;
  ASSERT_TRUE(id3.ReadTag(folder.file("a.mp3")));
  EXPECT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Title(), "Song");
  EXPECT_EQ(id3.Artist(), "Artist");
  EXPECT_EQ(id3.Album(), "Album");
  EXPECT_EQ(id3.Year(), "1999");
  EXPECT_EQ(id3.Comment(), "Nice");
  EXPECT_EQ(id3.GenreIndex(), 17);
}

// In these cases the last two comment bytes hold a track when a zero is followed by a non-zero
// byte, or a space by something other than a space. The tag is then version 2 with a 28-byte
// comment; otherwise it is version 1 and the comment has all 30 bytes.
TEST(ID3v1, VersionRuleDecidesCommentWidthAndTrack) {
  // Fills the narrow comment completely, so that the text read shows whether 28 or 30 bytes were
  // taken.
  const std::string comment28(28, 'c');
  struct Case {
    const char* name;
    Bytes comment;
    int version;
    int track;
    std::string text;
  } cases[] = {
      {"zero then track", comment("Nice", 0, 5), 2, 5, "Nice"},
      {"zero then zero", comment("Nice", 0, 0), 1, 0, "Nice"},
      {"space then letter", comment(comment28, ' ', 'Z'), 2, 'Z', comment28},
      {"space then space", comment(comment28, ' ', ' '), 1, 0, comment28},
      {"letters to the end", comment(comment28, 'x', 'y'), 1, 0, comment28 + "xy"},
      {"letter then zero", comment(comment28, 'x', 0), 1, 0, comment28 + "x"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    writeBytes(folder.file("t.mp3"), id3v1Tag("T", c.comment, 0));
    TID3v1 id3;
    ASSERT_TRUE(id3.ReadTag(folder.file("t.mp3"))) << c.name;
    EXPECT_EQ(id3.TagVersion(), c.version) << c.name;
    // For the space case the expected track is the byte value of 'Z', 90.
    EXPECT_EQ(id3.Track(), c.track) << c.name;
    EXPECT_EQ(id3.Comment(), c.text) << c.name;
  }
}

// Spaces, tabs, line ends and zeros go from the end of a field, while leading spaces and an inner
// zero stay. The 30-letter title fills its field with no terminator, so reading must stop at the
// width.
TEST(ID3v1, FieldsLoseTrailingPaddingOnly) {
  struct Case {
    std::string title;
    std::string expected;
  } cases[] = {
      {"Abcd", "Abcd"},
      {"  Two", "  Two"},
      {"Tail \t\r\n   ", "Tail"},
      {std::string("A\0B", 3), std::string("A\0B", 3)},
      {std::string(30, 'x'), std::string(30, 'x')},
      {"Caf\xE9", "Caf\xC3\xA9"},  // not UTF-8: read as Windows-1252
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
  };
  TempFolder folder;
  for (const auto& c : cases) {
    writeBytes(folder.file("t.mp3"), id3v1Tag(c.title, comment("", 0, 0), 255));
    TID3v1 id3;
    ASSERT_TRUE(id3.ReadTag(folder.file("t.mp3")));
    EXPECT_EQ(id3.Title(), c.expected);
  }
}

TEST(ID3v1, FilesWithoutATagOrTooShort) {
  TempFolder folder;
  TID3v1 id3;

  // Fills the object first, so that the checks after the short file prove a reset: the genre must
  // go from 3 back to 255.
  writeBytes(folder.file("tagged.mp3"), id3v1Tag("Song", comment("", 0, 4), 3));
  ASSERT_TRUE(id3.ReadTag(folder.file("tagged.mp3")));
  // One byte less than a tag needs, so the read itself fails.
  writeBytes(folder.file("short.mp3"), Bytes(127, 'T'));
  EXPECT_FALSE(id3.ReadTag(folder.file("short.mp3")));
  EXPECT_FALSE(id3.Exists());
  EXPECT_EQ(id3.GenreIndex(), 255);

  EXPECT_FALSE(id3.ReadTag(folder.file("missing.mp3")));

  // The smallest file that can hold a tag, which then starts at offset 0.
  writeBytes(folder.file("exact.mp3"), id3v1Tag("Only", comment("", 0, 0), 1));
  EXPECT_TRUE(id3.ReadTag(folder.file("exact.mp3")));
  EXPECT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Title(), "Only");

  // "tag" in lower case is no tag; the object is reset by the read.
  Bytes lower = id3v1Tag("Only", comment("", 0, 7), 1);
  // The track byte 7 behind a zero would give version 2 and track 7 if the fields were taken
  // despite the wrong marker.
  lower[0] = 't';
  writeBytes(folder.file("lower.mp3"), lower);
  // True although there is no tag: the 128 bytes were read without error.
  EXPECT_TRUE(id3.ReadTag(folder.file("lower.mp3")));
  EXPECT_FALSE(id3.Exists());
  EXPECT_EQ(id3.Title(), "");
  EXPECT_EQ(id3.TagVersion(), 1);
  EXPECT_EQ(id3.Track(), 0);
  EXPECT_EQ(id3.GenreIndex(), 255);
}

TEST(ID3v1, FailedReadLeavesTheObjectReset) {
  TempFolder folder;
  writeBytes(folder.file("a.mp3"), id3v1Tag("Song", comment("", 0, 4), 9));
  TID3v1 id3;
  ASSERT_TRUE(id3.ReadTag(folder.file("a.mp3")));
  for (long step : {1L, 2L}) {  // the open, the read
    filefaults::failAtStep(step);
    // EXPECT rather than ASSERT, as an ASSERT would leave the test here with the fault still
    // armed.
    EXPECT_FALSE(id3.ReadTag(folder.file("a.mp3"))) << step;
    filefaults::disarm();
    EXPECT_FALSE(id3.Exists());
    EXPECT_EQ(id3.Title(), "");
    EXPECT_EQ(id3.Track(), 0);
  }
}

TEST(ID3v1, EncodedFilesWithAndWithoutTag) {
  const std::string tagged = encodedFile("lame-id3v1.mp3");
  const std::string untagged = encodedFile("lame-cbr.mp3");
  if (tagged.empty() || untagged.empty()) GTEST_SKIP() << "lame is not installed";
  TID3v1 id3;
  ASSERT_TRUE(id3.ReadTag(tagged));
  EXPECT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Title(), "Title");
  EXPECT_EQ(id3.Artist(), "Artist");
  EXPECT_EQ(id3.Album(), "Album");
  EXPECT_EQ(id3.Year(), "2024");
  EXPECT_EQ(id3.Track(), 3);
  // The same object again, so the tag of the first file must not linger after one without.
  ASSERT_TRUE(id3.ReadTag(untagged));
  EXPECT_FALSE(id3.Exists());
}

TEST(ID3v1PeerCorpus, FilesWithAndWithoutTag) {
  TID3v1 id3;
  ASSERT_TRUE(id3.ReadTag(PEER_FILE("ape-id3v1.mp3")));
  EXPECT_TRUE(id3.Exists());
  EXPECT_EQ(id3.Title(), "Title");
  // A file without a tag is a successful read, and the result of the file before it must be gone.
  ASSERT_TRUE(id3.ReadTag(PEER_FILE("lame_cbr.mp3")));
  EXPECT_FALSE(id3.Exists());
}
