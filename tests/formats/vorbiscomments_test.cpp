/*
 * Checks Vorbis comments held in memory: their byte form, their mapping to the fields of an
 * audiotag, and the removals and picture edits made on the list. Small builders make the inputs,
 * and the tests mostly compare whole lists or values, so a lost or reordered comment shows.
 * Picture comments come from vorbisPictureComment, whose own output the last test ties to the
 * base64 of a FLAC picture block.
 */
#include "formats/ogg/vorbiscomments.h"

#include <gtest/gtest.h>

#include "formats/common/base64.h"
#include "formats/flac/pictureblocks.h"

namespace {

VorbisComments commentsOf(std::vector<std::string> list) { return {"vendor 1.0", std::move(list), {}}; }

// Lays out one string as the format does: a 32-bit little-endian length, then the bytes with no
// terminator, so "v" takes five bytes.
ByteBuffer stringBytes(std::string_view text) {
  ByteBuffer out;
  appendLittleEndian32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
  return out;
}

Picture picture(std::uint8_t type, std::uint8_t fill) {
  Picture p;
  p.type = type;
  p.mimeType = "image/png";
  p.data = ByteBuffer(20, fill);
  return p;
}

TEST(VorbisComments, BuildAndParseKeepEveryByteInOrder) {
  VorbisComments comments = commentsOf({"TITLE=a", "no equals sign", "", "x=\xff\xfe binary"});
  comments.trailing = {1, 0, 7};
  const ByteBuffer bytes = vorbisCommentBytes(comments);
  // Vendor length and text (4 + 10), the comment count (4), four length prefixes (4 * 4), the
  // texts and the three trailing bytes: 69 in all. The empty comment still costs its prefix.
  EXPECT_EQ(bytes.size(), 4 + 10 + 4 + 4 * 4 + 7 + 14 + 0 + 11 + 3);
  EXPECT_EQ(parseVorbisComments(bytes), comments);
}

TEST(VorbisComments, LengthsBeyondTheBytesAreRefused) {
  const ByteBuffer whole = vorbisCommentBytes(commentsOf({"TITLE=abc", "ARTIST=d"}));
  // Every cut inside the strings leaves a length that points past the end.
  for (std::size_t size = 0; size < whole.size(); ++size)
    EXPECT_FALSE(parseVorbisComments(ByteSpan(whole.data(), size))) << size;
  // Five bytes of vendor, then a count of 4294967295 with nothing behind it.
  ByteBuffer hugeCount = stringBytes("v");
  appendLittleEndian32(hugeCount, 0xFFFFFFFF);
  EXPECT_FALSE(parseVorbisComments(hugeCount));
  ByteBuffer hugeVendor;
  appendLittleEndian32(hugeVendor, 0xFFFFFFF0);
  hugeVendor.resize(64);
  EXPECT_FALSE(parseVorbisComments(hugeVendor));
}

struct FieldCase {
  std::vector<std::string> comments;
  audiotag expected;
};

class VorbisFieldReading : public testing::TestWithParam<FieldCase> {};

TEST_P(VorbisFieldReading, MapsTheEightNames) {
  EXPECT_EQ(vorbisCommentFields(commentsOf(GetParam().comments)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VorbisFieldReading,
    testing::Values(
        FieldCase{{"TITLE=T", "ARTIST=A", "ALBUM=B", "TRACKNUMBER=7", "DATE=2001", "GENRE=G", "COMMENT=C", "COPYRIGHT=R"},
                  {"T", "A", "B", "7", "2001", "G", "C", "R"}},
        // Any letter case, the first of a name, the track's number without a total and beyond 255.
        FieldCase{{"title=first", "Title=second", "tracknumber=300/400", "Copyright= (c) x "},
                  {"first", "", "", "300", "", "", "", "(c) x"}},
        // DESCRIPTION stands in for a missing COMMENT only.
        FieldCase{{"DESCRIPTION=d"}, {"", "", "", "", "", "", "d", ""}},
        FieldCase{{"DESCRIPTION=d", "COMMENT=c"}, {"", "", "", "", "", "", "c", ""}},
        // No track number in the text, a name without "=", UTF-8 kept.
        FieldCase{{"TRACKNUMBER=x", "TITLE", "ALBUM=Gr\xc3\xbc\xc3\x9f" "e"}, {"", "", "Grüße", "", "", "", "", ""}}));

TEST(VorbisComments, RemovingKeepsOnlyThePictures) {
  const std::string cover = vorbisPictureComment(picture(PictureFrontCover, 1));
  // The last comment has a lower-case name and a value that is no picture, yet it stays: removal
  // goes by the name, not by whether the picture can be read.
  VorbisComments comments = commentsOf({"TITLE=t", cover, "X=y", "metadata_block_picture=broken"});
  removeVorbisTextComments(comments);
  EXPECT_EQ(comments.comments, (std::vector<std::string>{cover, "metadata_block_picture=broken"}));
  EXPECT_EQ(comments.vendor, "vendor 1.0");
}

TEST(VorbisComments, PictureEditsReplaceTheFrontCoverAndKeepTheRest) {
  const std::string other = vorbisPictureComment(picture(PictureOther, 2));
  VorbisComments comments = commentsOf({"TITLE=t", other, vorbisPictureComment(picture(PictureFrontCover, 1))});
  applyPictureEdit(comments, {PictureEdit::Action::SetFront, picture(PictureFrontCover, 9)});
  EXPECT_EQ(comments.comments, (std::vector<std::string>{"TITLE=t", other,
                                                         vorbisPictureComment(picture(PictureFrontCover, 9))}));
  // RemoveShown takes the front cover while there is one; the second call finds none and takes the
  // remaining picture instead.
  applyPictureEdit(comments, {PictureEdit::Action::RemoveShown, {}});
  EXPECT_EQ(comments.comments, (std::vector<std::string>{"TITLE=t", other}));
  applyPictureEdit(comments, {PictureEdit::Action::RemoveShown, {}});
  EXPECT_EQ(comments.comments, std::vector<std::string>{"TITLE=t"});
}

TEST(VorbisComments, APictureCommentNamesItsBlockInBase64) {
  const std::string comment = vorbisPictureComment(picture(PictureFrontCover, 4));
  ASSERT_EQ(comment.rfind("METADATA_BLOCK_PICTURE=", 0), 0u);
  // 23 is the length of the prefix checked just above, so the rest is the base64 text alone.
  EXPECT_EQ(base64Decode(comment.substr(23)), flacPictureBlock(picture(PictureFrontCover, 4)));
  EXPECT_EQ(vorbisCommentPicture("Metadata_Block_Picture=" + comment.substr(23)), picture(PictureFrontCover, 4));
  EXPECT_FALSE(vorbisCommentPicture("METADATA_BLOCK_PICTURE=!!!!"));
  EXPECT_FALSE(vorbisCommentPicture("COVERART=" + comment.substr(23)));
}

}  // namespace
