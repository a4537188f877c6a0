#include <gtest/gtest.h>

#include "panelsave.h"
#include "formats/ogg/oggvorbis.h"
#include "oggfixtures.h"
#include "platform/errors.h"
#include "core/dispatch.h"

using namespace oggfixture;

namespace {

StreamLayout specWith(const std::vector<std::string>& comments, unsigned channels = 2) {
  StreamLayout layout;
  layout.identification = identification(channels);
  layout.comment = commentHeader("Vendor 1.0", comments);
  return layout;
}

}  // namespace

TEST(OggRow, PanelShowsTheCommentsWithTheVendorAsCopyright) {
  TempFolder folder;
  TagDispatch dispatch;
  // The upper-case extension still has to lead to the row declared for ".ogg".
  const std::string path = folder.file("Song.OGG");
  writeBytes(path, vorbisFile(specWith({"TITLE=t", "ARTIST=a", "ALBUM=al", "TRACKNUMBER=300", "DATE=1990",
                                        "GENRE=g", "COMMENT=c"})));
  const FormatRow* row = dispatch.rowFor(path);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->declaration->extensions, std::vector<std::string>{".ogg"});
  EXPECT_EQ(row->declaration->settingsKey, "ogg");
  audiotag tag;
  tag.Title = "stale";
  row->readTag(path, tag);
  // The track number is kept in eight bits, so 300 shows as 300 - 256 = 44. The old title is
  // replaced, and the vendor fills the last field.
  EXPECT_EQ(tag, (audiotag{"t", "a", "al", "44", "1990", "g", "c", "Vendor 1.0"}));
  ListEntry entry;
  EXPECT_TRUE(row->listEntry(path, entry));
  EXPECT_DOUBLE_EQ(entry.duration, 3.0);
  EXPECT_EQ(entry.title, "t");
  EXPECT_EQ(entry.artist, "a");

  // A stream the program does not accept shows nothing, though its play time is still listed.
  writeBytes(path, vorbisFile(specWith({"TITLE=t"}, 3)));
  // The tag still holds the texts of the first read, so the comparison with an empty one also
  // proves that they are cleared.
  row->readTag(path, tag);
  EXPECT_EQ(tag, audiotag{});
  ListEntry invalid;
  row->listEntry(path, invalid);
  EXPECT_DOUBLE_EQ(invalid.duration, 3.0);
  EXPECT_EQ(invalid.title, "");

  // A file that cannot be opened is an error raised to the command.
  const std::string gone = folder.file("gone.ogg");
  // Both calls must fail the same way: a false result marked as raised, with exactly one message.
  for (const RowResult& result : {row->readTag(gone, tag), row->listEntry(gone, invalid)}) {
    EXPECT_FALSE(result);
    EXPECT_TRUE(result.raised);
    ASSERT_EQ(result.messages.size(), 1u);
    // rfind with position 0 tests for a prefix, so the system's reason may follow the fixed part.
    EXPECT_EQ(result.messages[0].rfind("Cannot open file \"" + gone + "\".", 0), 0u) << result.messages[0];
  }
}

TEST(OggRow, SaveTakesThePanelTextsButNeverTheVendor) {
  TempFolder folder;
  TagDispatch dispatch;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, vorbisFile(specWith({"ENCODER=e"})));
  const FormatRow* row = dispatch.rowFor(path);
  struct Case {
    const char* track;
    const char* written;
  };
  // The cases share one file and build on each other. A number is written in full as decimal, so
  // 300 is not reduced to 44 and $0C, a hexadecimal 12, becomes 12. Text that is no such number, a
  // negative one or an empty box removes the track comment that the case before it left.
  for (const Case& c : {Case{"300", "TRACKNUMBER=300"}, Case{" 12", "TRACKNUMBER=12"}, Case{"$0C", "TRACKNUMBER=12"},
                        Case{"12a", nullptr}, Case{"-3", nullptr}, Case{"", nullptr}}) {
    ASSERT_TRUE(savePanelTexts(path, audiotag{"t", "", "", c.track, "", "", "", "other vendor"})) << c.track;
    const CommentList list = commentsOf(packetsOf(pagesOf(readBytes(path)))[1]);
    // The title joins behind the comments the file has; the track number comes and goes behind it.
    std::vector<std::string> expected = {"ENCODER=e", "TITLE=t"};
    if (c.written != nullptr) expected.push_back(c.written);
    EXPECT_EQ(list.comments, expected) << c.track;
    EXPECT_EQ(list.vendor, "Vendor 1.0");
  }
  // Removing empties the comment list, ENCODER included, while the vendor stays because the header
  // needs one.
  EXPECT_TRUE(row->remove(path));
  const CommentList removed = commentsOf(packetsOf(pagesOf(readBytes(path)))[1]);
  EXPECT_TRUE(removed.comments.empty());
  EXPECT_EQ(removed.vendor, "Vendor 1.0");

  writeBytes(path, toBytes("not an Ogg file at all, long enough to be looked at"));
  // Neither a save nor a remove may touch a file that is not Ogg, and both must report failure.
  EXPECT_FALSE(savePanelTexts(path, audiotag{"t", "", "", "", "", "", "", ""}));
  EXPECT_FALSE(row->remove(path)) << "a remove that changed nothing says so";
  EXPECT_EQ(readBytes(path), toBytes("not an Ogg file at all, long enough to be looked at"));
}

TEST(OggRow, AnEmptiedCommentBoxTakesTheDescriptionItShowedAlong) {
  TempFolder folder;
  TagDispatch dispatch;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, vorbisFile(specWith({"DESCRIPTION=d", "OTHER=o"})));
  audiotag shown;
  dispatch.readTag(path, shown);
  // There is no COMMENT in the file, so the box shows DESCRIPTION in its place.
  ASSERT_EQ(shown.Comment, "d");
  shown.Comment.clear();
  ASSERT_TRUE(savePanelTexts(path, shown));
  // If DESCRIPTION stayed, the next read would fall back to it and the emptied box would fill
  // again. OTHER was never shown and has to survive.
  EXPECT_EQ(commentsOf(packetsOf(pagesOf(readBytes(path)))[1]).comments, std::vector<std::string>{"OTHER=o"});
  dispatch.readTag(path, shown);
  EXPECT_EQ(shown.Comment, "");
}
