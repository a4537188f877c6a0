/*
 * Checks the text boxes of an MP3's tag through the row that the dispatcher returns for the
 * extension: reading, saving and removing. The fixture looks the row up once per test, and show()
 * reads a file through it into an audiotag. The tests build a file from tag bytes and audio,
 * change it with savePanelTexts or the row's remove, and read it back. A fresh TID3v2 or the raw
 * bytes are used where the boxes can't show the result.
 */
#include <gtest/gtest.h>

#include "panelsave.h"
#include "formats/id3v2/id3v2.h"
#include "id3v2_builder.h"
#include "testfiles.h"
#include "core/dispatch.h"

using namespace id3;

namespace {

struct Mp3Row : ::testing::Test {
  TagDispatch dispatch;
  TempFolder folder;
  // Looked up in dispatch, so dispatch must stay declared above it. The upper-case name shows that
  // the extension's case does not matter.
  const FormatRow& row = *dispatch.rowFor("Song.MP3");

  audiotag show(const std::string& path) {
    audiotag tag;
    // A stale title that readTag has to clear, even for a missing file, or the comparisons with
    // audiotag{} fail.
    tag.Title = "left over";
    row.readTag(path, tag);
    return tag;
  }
};

TEST_F(Mp3Row, ReadsTheID3v2TagOnly) {
  EXPECT_EQ(row.declaration->extensions, std::vector<std::string>{".mp3"});
  EXPECT_EQ(row.declaration->settingsKey, "mp3");
  const std::string none = folder.file("none.mp3");
  writeBytes(none, audio() + toBytes("TAG") + Bytes(125, 'x'));  // an ID3v1 tag is not shown
  EXPECT_EQ(show(none), audiotag{});
  EXPECT_EQ(show(folder.file("missing.mp3")), audiotag{});

  const std::string tagged = folder.file("tagged.mp3");
  // "03/12" is shown as 3 and "(17)" as Rock, while the composer has no box. The explicit length 8
  // keeps the null between "eng" and "Nice": 3 + 1 + 4.
  writeBytes(tagged, tag(3, {frame(3, "TIT2", latin1("Title")), frame(3, "TPE1", latin1("Artist")),
                             frame(3, "TALB", latin1("Album")), frame(3, "TRCK", latin1("03/12")),
                             frame(3, "TYER", latin1("1999")), frame(3, "TCON", latin1("(17)")),
                             frame(3, "COMM", latin1(std::string("eng\0Nice", 8))),
                             frame(3, "TCOP", latin1("Me")), frame(3, "TCOM", latin1("Composer"))}) +
                         audio());
  EXPECT_EQ(show(tagged), (audiotag{"Title", "Artist", "Album", "3", "1999", "Rock", "Nice", "Me"}));

  const std::string noTrack = folder.file("notrack.mp3");
  writeBytes(noTrack, tag(3, {frame(3, "TRCK", latin1("A1"))}) + audio());
  EXPECT_EQ(show(noTrack), audiotag{});
}

TEST_F(Mp3Row, SaveKeepsTheFilesOwnHiddenFields) {
  const std::string first = folder.file("first.mp3");
  const std::string second = folder.file("second.mp3");
  writeBytes(first, tag(3, {frame(3, "TCOM", latin1("First composer"))}, 500) + audio());
  writeBytes(second, tag(3, {frame(3, "TCOM", latin1("Second composer")), frame(3, "TENC", latin1("Enc"))}, 500) +
                         audio());
  show(first);  // the shared object now holds the first file's fields
  // The blanks around the title are trimmed, and the hexadecimal track $0C comes back as 12.
  const audiotag texts = {" Title ", "Artist", "Album", "$0C", "2001", "Pop", "Comment", "Me"};
  ASSERT_TRUE(savePanelTexts(second, texts));
  TID3v2 reader;
  ASSERT_TRUE(reader.ReadTag(second));
  EXPECT_EQ(reader.Composer(), "Second composer");
  EXPECT_EQ(reader.EncodedBy(), "Enc");
  EXPECT_EQ(show(second), (audiotag{"Title", "Artist", "Album", "12", "2001", "Pop", "Comment", "Me"}));

  // None of these is a positive whole number. The save still succeeds, but the TRCK frame written
  // by the save above has to go.
  for (const char* badTrack : {"12a", "0", "-3", ""}) {
    SCOPED_TRACE(badTrack);
    audiotag changed = texts;
    changed.Track = badTrack;
    ASSERT_TRUE(savePanelTexts(second, changed));
    EXPECT_EQ(WrittenTag(readBytes(second)).find("TRCK"), nullptr);
  }
  EXPECT_FALSE(savePanelTexts(folder.file("missing.mp3"), texts));
}

// The reader fills an empty title, artist, album or comment from another frame (content group,
// original artist and album, any other comment); a box saved empty must still read back empty.
TEST_F(Mp3Row, FieldsSavedEmptyReadBackEmptyOverTheirFallBackFrames) {
  const std::string path = folder.file("fallbacks.mp3");
  writeBytes(path, tag(3, {frame(3, "TIT1", latin1("Group")), frame(3, "TOPE", latin1("Orig artist")),
                           frame(3, "TOAL", latin1("Orig album")), frame(3, "TCOM", latin1("Composer")),
                           frame(3, "COMM", latin1(std::string("eng\0Shown", 10))),
                           frame(3, "COMM", latin1(std::string("engNote\0Other", 14)))}) +
                       audio());
  // Asserted first, because the empty boxes below prove something only if the other frames really
  // do fill them.
  const audiotag shown = show(path);
  ASSERT_EQ(shown.Title, "Group");
  ASSERT_EQ(shown.Artist, "Orig artist");
  ASSERT_EQ(shown.Album, "Orig album");
  ASSERT_FALSE(shown.Comment.empty());

  const audiotag texts = {"", "", "", "", "2001", "", "", ""};
  ASSERT_TRUE(savePanelTexts(path, texts));
  EXPECT_EQ(show(path), texts);
  TID3v2 reader;
  ASSERT_TRUE(reader.ReadTag(path));
  EXPECT_EQ(reader.Composer(), "Composer");
}

TEST_F(Mp3Row, RemoveStripsTheTag) {
  const std::string path = folder.file("a.mp3");
  writeBytes(path, tag(3, {frame(3, "TIT2", latin1("Title"))}, 100) + audio());
  row.remove(path);
  // Equal to the bare audio, so nothing of the tag may stay in front of it.
  EXPECT_EQ(readBytes(path), audio());
  EXPECT_EQ(show(path), audiotag{});
}

}  // namespace
