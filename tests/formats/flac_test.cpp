/*
 * Builds small FLAC files in memory, writes them to a temporary folder, runs the program's read,
 * save, remove and cover calls on them, and checks the resulting bytes. Expected values come from
 * the fixture builders, while saved files are taken apart by the fixture's own parser, so a writer
 * error cannot hide behind a matching reader error. The tests cover a save that fits the old
 * metadata space, one that forces a rebuild, and files that must be refused untouched. The fixture
 * gives them one path, and each test writes its starting file there before calling the program.
 */
#include "formats/flac/flacfile.h"

#include <gtest/gtest.h>

#include "core/covers.h"
#include "panelsave.h"
#include "flacfixtures.h"
#include "formats/flac/pictureblocks.h"

using namespace flacfixture;

namespace {

// Block types as they stand in the low seven bits of a block header. STREAMINFO is type 0 and
// appears as a plain 0 in the block lists.
constexpr unsigned char padding = 1, application = 2, seekTable = 3, vorbisComment = 4, cueSheet = 5, picture = 6;

// The body size is stored as four bytes of seven bits each, highest first: 500 becomes 0, 0, 3,
// 116, since 3 * 128 + 116 = 500. The ten header bytes are not counted in it, so the whole prefix
// is bodySize + 10 bytes long.
Bytes id3v2Tag(std::size_t bodySize) {
  Bytes out = toBytes("ID3");
  out.insert(out.end(), {3, 0, 0});
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<unsigned char>((bodySize >> shift) & 0x7F));
  const Bytes body = patterned(bodySize, 9);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The fill byte and the size tell one cover from another when a test compares what it reads back;
// the data is no real JPEG.
Picture cover(std::uint8_t type, std::uint8_t fill, std::size_t size = 100) {
  Picture p;
  p.type = type;
  p.mimeType = "image/jpeg";
  p.data = ByteBuffer(size, fill);
  return p;
}

Block pictureBlock(const Picture& p) { return {picture, flacPictureBlock(p)}; }

// A file with every kind of block a save must keep, and padding of the given size.
std::vector<Block> richBlocks(std::size_t paddingSize) {
  // The order matters to the tests: STREAMINFO must come first, and the padding stands last so
  // that it can absorb a change in the size of the comments. With a paddingSize of 0 there is
  // still a padding block, made of its header alone.
  return {{0, streamInfo()},
          {seekTable, patterned(36, 1)},
          {vorbisComment, comments("reference libFLAC 1.4.2", {"TITLE=Old", "REPLAYGAIN_TRACK_GAIN=-3 dB", "Artist=A"})},
          {application, patterned(20, 2)},
          {cueSheet, patterned(50, 3)},
          pictureBlock(cover(PictureOther, 7)),
          {padding, Bytes(paddingSize, 0)}};
}

// Keeps file order, so at(0) is the first block of the type. Callers use at(), which throws when
// none was found and so fails the test.
std::vector<Block> blocksOfType(const Parsed& parsed, unsigned char type) {
  std::vector<Block> found;
  for (const Block& block : parsed.blocks)
    if (block.type == type) found.push_back(block);
  return found;
}

class FlacFile : public ::testing::Test {
protected:
  // Returns the path so that a write can stand inside the call that reads the file, and replaces
  // what an earlier loop round left there.
  std::string write(const Bytes& bytes) {
    writeBytes(path, bytes);
    return path;
  }
  // Must be declared before path, because members are initialised in this order and path is made
  // from folder.
  TempFolder folder;
  const std::string path = folder.file("song.flac");
};

// One input file and what reading it must give. The invalid cases expect a duration of 0 and empty
// fields.
struct ReadCase {
  const char* name;
  Bytes bytes;
  bool valid;
  double duration;
  audiotag fields;
};

TEST_F(FlacFile, ReadsFieldsAndPlayTime) {
  // Mixed-case names check that case is ignored, and 300/301 that the track field takes the number
  // before the slash.
  const Bytes commentBlock = comments("v", {"title=T", "ARTIST=A", "TRACKNUMBER=300/301", "COPYRIGHT=(c) C", "DATE=1999"});
  // A vendor text of one byte, then a count of 9 comments with no bytes behind it. Reading still
  // reports a valid file with empty fields.
  const Bytes countBeyondBlock{1, 0, 0, 0, 'v', 9, 0, 0, 0};
  // Has no frames, so the file ends with its padding block: 4 + 38 + 104 = 146 bytes. Dropping the
  // last byte leaves a block that claims 100 bytes and has 99; with frames behind it the cut would
  // go unnoticed.
  const Bytes paddingToEnd = file({{0, streamInfo()}, {padding, Bytes(100)}}, {}, {});
  const ReadCase cases[] = {
      {"plain", file({{0, streamInfo(48000, 96000)}, {vorbisComment, commentBlock}}), true, 2.0,
       {"T", "A", "", "300", "1999", "", "", "(c) C"}},
      {"ID3v2 in front", file({{0, streamInfo(44100, 441000)}, {vorbisComment, commentBlock}}, id3v2Tag(500)), true, 10.0,
       {"T", "A", "", "300", "1999", "", "", "(c) C"}},
      {"no comment block", file({{0, streamInfo(8000, 4000)}, {padding, Bytes(10)}}), true, 0.5, {}},
      {"unknown length", file({{0, streamInfo(44100, 0)}}), true, 0, {}},
      {"comment count beyond the block", file({{0, streamInfo()}, {vorbisComment, countBeyondBlock}}), true, 10.0, {}},
      {"block past the end", Bytes(paddingToEnd.begin(), paddingToEnd.end() - 1), false, 0, {}},
      {"STREAMINFO not first", file({{vorbisComment, commentBlock}, {0, streamInfo()}}), false, 0, {}},
      {"STREAMINFO cut short", file({{0, Bytes(20)}}), false, 0, {}},
      {"no marker", toBytes(std::string(100, 'x')), false, 0, {}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FlacTag tag = readFlacTag(write(c.bytes));
    EXPECT_EQ(tag.valid, c.valid);
    // Total samples divided by the sample rate: 96000 / 48000 = 2.0 and 4000 / 8000 = 0.5. A total
    // of 0 means unknown and must give 0.
    EXPECT_DOUBLE_EQ(tag.duration, c.duration);
    EXPECT_EQ(tag.fields, c.fields);
  }
  EXPECT_FALSE(readFlacTag(folder.file("missing.flac")).valid);
}

TEST_F(FlacFile, ASaveThatFitsThePaddingRewritesOnlyTheMetadataInPlace) {
  const Bytes before = file(richBlocks(1000));
  write(before);
  // Starts from the fields as read, since an empty field in a save removes its comment; the artist
  // would otherwise be lost.
  audiotag fields = readFlacTag(path).fields;
  fields.Title = "New title";
  fields.Album = "Album";
  ASSERT_TRUE(savePanelTexts(path, fields));
  const Bytes after = readBytes(path);
  // The comments grow by 21 bytes, 6 for the longer title and 15 for the album entry with its
  // length, so the padding must shrink from 1000 to 979 for the size to hold.
  ASSERT_EQ(after.size(), before.size());
  const Parsed parsed = parse(after);
  const Parsed old = parse(before);
  EXPECT_EQ(parsed.audioStart, old.audioStart);
  EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(parsed.audioStart), after.end(),
                         before.begin() + static_cast<long>(old.audioStart)));
  ASSERT_EQ(parsed.blocks.size(), old.blocks.size());
  // Leaves out the last block, the padding, whose size is meant to change.
  for (std::size_t i = 0; i + 1 < parsed.blocks.size(); ++i) {
    EXPECT_EQ(parsed.blocks[i].type, old.blocks[i].type);
    if (parsed.blocks[i].type != vorbisComment) {
      EXPECT_EQ(parsed.blocks[i].data, old.blocks[i].data) << i;
    }
  }
  EXPECT_EQ(parsed.blocks.back().type, padding);
  // The new title takes the place of the old one, the gain entry and the spelling "Artist"
  // survive, and the album, new to this file, goes to the end.
  EXPECT_EQ(blocksOfType(parsed, vorbisComment).at(0).data,
            comments("reference libFLAC 1.4.2", {"TITLE=New title", "REPLAYGAIN_TRACK_GAIN=-3 dB", "Artist=A", "ALBUM=Album"}));
  EXPECT_EQ(readFlacTag(path).fields, fields);
}

TEST_F(FlacFile, ASaveBeyondThePaddingRebuildsTheFileWithFreshPadding) {
  // Even the largest padding is too small: 2000 bytes of comment text exceed 1000 bytes of padding
  // plus the 25 freed by dropping title and artist.
  for (const std::size_t paddingSize : {0, 10, 1000}) {
    SCOPED_TRACE(paddingSize);
    const Bytes before = file(richBlocks(paddingSize), id3v2Tag(300));
    write(before);
    audiotag fields;
    fields.Comment = std::string(2000, 'c');
    ASSERT_TRUE(savePanelTexts(path, fields));
    const Bytes after = readBytes(path);
    // The length of the ID3v2 prefix, 310 bytes, found as the difference between the file with it
    // and the file without it.
    const std::size_t start = before.size() - file(richBlocks(paddingSize)).size();
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(start), after.begin())) << "ID3v2 kept";
    const Parsed parsed = parse(after, start);
    // The old padding must be replaced, not joined by a second block.
    EXPECT_EQ(blocksOfType(parsed, padding).size(), 1u);
    EXPECT_EQ(blocksOfType(parsed, padding).at(0).data.size(), 4096u);
    EXPECT_EQ(parsed.blocks.back().type, padding);
    const Bytes frames = audio();
    // Giving both ends makes the comparison cover the length too, so frames cut short or followed
    // by extra bytes fail.
    EXPECT_TRUE(std::equal(after.begin() + static_cast<long>(parsed.audioStart), after.end(), frames.begin(), frames.end()));
    EXPECT_EQ(readFlacTag(path).fields.Comment, fields.Comment);
    EXPECT_EQ(blocksOfType(parsed, cueSheet).at(0).data, patterned(50, 3));
  }
}

TEST_F(FlacFile, AMetadataOfExactlyTheOldSizeNeedsNoPadding) {
  // "TITLE=Old" gives way to "TITLE=New": the same size, and no room for a padding header.
  write(file({{0, streamInfo()}, {vorbisComment, comments("v", {"TITLE=Old"})}}));
  audiotag fields;
  fields.Title = "New";
  ASSERT_TRUE(savePanelTexts(path, fields));
  const Parsed parsed = parse(readBytes(path));
  // Still STREAMINFO and comments, with no padding block added.
  EXPECT_EQ(parsed.blocks.size(), 2u);
  EXPECT_EQ(readBytes(path).size(), file({{0, streamInfo()}, {vorbisComment, comments("v", {"TITLE=Old"})}}).size());
}

TEST_F(FlacFile, AFileWithoutCommentBlockGetsOneBehindStreamInfo) {
  write(file({{0, streamInfo()}, {application, patterned(8, 1)}}));
  audiotag fields;
  fields.Artist = "Someone";
  ASSERT_TRUE(savePanelTexts(path, fields));
  const Parsed parsed = parse(readBytes(path));
  // At least three, as a rebuilt file may also carry padding; the check also guards the indexing
  // below.
  ASSERT_GE(parsed.blocks.size(), 3u);
  EXPECT_EQ(parsed.blocks[1].type, vorbisComment);
  EXPECT_EQ(parsed.blocks[2].type, application);
  EXPECT_EQ(readFlacTag(path).fields.Artist, "Someone");
}

TEST_F(FlacFile, WhatCannotBeReadWholeIsNotWritten) {
  // The same damage that reading tolerates. A save would have to write the comment list anew and
  // could not keep entries it failed to read, so it must refuse.
  const Bytes damagedComments = file({{0, streamInfo()}, {vorbisComment, Bytes{1, 0, 0, 0, 'v', 9, 0, 0, 0}}});
  // The first 50 bytes end inside the comment block: 4 for the marker, 38 for STREAMINFO, 4 for
  // the header and 4 of the block's 9 bytes.
  const Bytes cutBlock(damagedComments.begin(), damagedComments.begin() + 50);
  for (const Bytes& bytes : {damagedComments, cutBlock, toBytes("fLaC")}) {
    write(bytes);
    audiotag fields;
    fields.Title = "x";
    EXPECT_FALSE(savePanelTexts(path, fields));
    EXPECT_FALSE(removeFlacTag(path));
    // Refusing is not enough: the file must still hold its former bytes after both failed calls.
    EXPECT_EQ(readBytes(path), bytes);
  }
}

TEST_F(FlacFile, RemoveEmptiesTheCommentsAndKeepsVendorAndPictures) {
  write(file(richBlocks(500)));
  ASSERT_TRUE(removeFlacTag(path));
  const Parsed parsed = parse(readBytes(path));
  // The block itself stays, with its vendor text and a count of 0, so the gain entry goes along
  // with the known fields.
  EXPECT_EQ(blocksOfType(parsed, vorbisComment).at(0).data, comments("reference libFLAC 1.4.2", {}));
  EXPECT_EQ(blocksOfType(parsed, picture).size(), 1u);
  EXPECT_EQ(readFlacTag(path).fields, audiotag{});
}

TEST_F(FlacFile, CoversArePictureBlocksOfTypeThree) {
  write(file(richBlocks(100)));
  EXPECT_EQ(readFrontCover(path), cover(PictureOther, 7)) << "the first picture when none is front";
  // Far larger than the 100 bytes of padding, so this cover cannot be stored in the old metadata
  // space.
  const Picture front = cover(PictureFrontCover, 1, 500000);
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, front}));
  EXPECT_EQ(readFrontCover(path), front);
  EXPECT_EQ(readFlacTag(path).fields.Title, "Old") << "the fields stay";
  Parsed parsed = parse(readBytes(path));
  // The front cover is added beside the picture of the other type, which keeps its own block.
  ASSERT_EQ(blocksOfType(parsed, picture).size(), 2u);
  // A second front cover must take the place of the first; the count of one picture after the
  // removal below would fail if both had stayed.
  const Picture replaced = cover(PictureFrontCover, 2, 50);
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, replaced}));
  EXPECT_EQ(readFrontCover(path), replaced);
  // Removes the picture that readFrontCover shows, here the front cover, and leaves the other one.
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  parsed = parse(readBytes(path));
  ASSERT_EQ(blocksOfType(parsed, picture).size(), 1u);
  EXPECT_EQ(blocksOfType(parsed, picture).at(0).data, flacPictureBlock(cover(PictureOther, 7)));
}

}  // namespace
