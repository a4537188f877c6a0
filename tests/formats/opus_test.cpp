/*
 * Reads, saves and removes the tags of Ogg Opus files, using streams that opusfixture::file builds
 * in memory. The fixture class holds one temporary path per test: write puts a stream there, the
 * save and remove calls change it in place, and the result is parsed back into pages and packets.
 * Texts go through savePanelTexts and pictures through saveCoverEdit, but both end up in the same
 * comment header, so several tests compare that packet byte for byte.
 */
#include "formats/ogg/opusfile.h"

#include <gtest/gtest.h>

#include "core/covers.h"
#include "panelsave.h"
#include "opusfixtures.h"

using namespace oggfixture;

namespace {

audiotag titled(const std::string& title) {
  audiotag tag;
  tag.Title = title;
  return tag;
}

class OpusFile : public ::testing::Test {
protected:
  std::string write(const Bytes& bytes) {
    writeBytes(path, bytes);
    return path;
  }
  // Must stay declared before path, whose initialiser calls it; members are initialised in the
  // order of declaration.
  TempFolder folder;
  const std::string path = folder.file("song.opus");
};

opusfixture::StreamLayout tagged(std::vector<std::string> comments, const Bytes& tail = {}) {
  opusfixture::StreamLayout layout;
  layout.tags = opusfixture::tags("libopus 1.3", std::move(comments), tail);
  return layout;
}

// Every page sound, numbered on without a gap, and the packets as given.
void expectSoundStream(const Bytes& bytes, std::uint32_t serial) {
  const std::vector<ParsedPage> pages = pagesOf(bytes);
  std::size_t end = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_TRUE(pages[i].checksumOk) << i;
    EXPECT_EQ(pages[i].sequence, i);
    EXPECT_EQ(pages[i].serial, serial);
    end = pages[i].position + pages[i].bytes.size();
  }
  EXPECT_EQ(end, bytes.size());
  // Flag 4 marks the end of a logical stream and has to survive a rewrite.
  EXPECT_NE(pages.back().flags & 4, 0);
}

Bytes tagsPacketOf(const Bytes& bytes) { return packetsOf(pagesOf(bytes)).at(1); }

TEST_F(OpusFile, ReadsFieldsAndPlayTimeWithoutThePreSkip) {
  opusfixture::StreamLayout layout = tagged({"TITLE=T", "artist=A", "TRACKNUMBER=12/20", "DESCRIPTION=D", "COPYRIGHT=C"});
  layout.samplesPerPage = 48000;
  const OggCommentTag tag = readOpusTag(write(opusfixture::file(layout)));
  EXPECT_TRUE(tag.valid);
  EXPECT_TRUE(tag.commentsSound);
  // The last granule is 4 * 48000 = 192000 samples; without the pre-skip of 312 that leaves
  // 191688, or 3.9935 seconds. Opus counts granules at 48000 per second whatever input rate the
  // header names.
  EXPECT_DOUBLE_EQ(tag.duration, (4 * 48000 - 312) / 48000.0);
  EXPECT_EQ(tag.fields, (audiotag{"T", "A", "", "12", "", "", "D", "C"}));
}

TEST_F(OpusFile, WhatIsNoOpusStreamReadsAsNone) {
  Bytes vorbis = vorbisFile({});
  Bytes newMajorVersion = opusfixture::file({});
  // The first packet begins at offset 28, behind 27 fixed header bytes and one lacing entry, and
  // the version byte follows the eight letters of OpusHead.
  newMajorVersion[28 + 8] = 0x10;  // version 16 of the identification header
  for (const Bytes& bytes : {vorbis, newMajorVersion, toBytes(std::string(500, 'x'))}) {
    EXPECT_FALSE(readOpusTag(write(bytes)).valid);
    EXPECT_FALSE(savePanelTexts(path, titled("x")));
  }
}

TEST_F(OpusFile, ASaveThatKeepsThePageCountRewritesOnlyThoseBytes) {
  const Bytes before = opusfixture::file(tagged({"TITLE=Old", "ENCODER=opusenc", "R128_TRACK_GAIN=-200"}));
  write(before);
  audiotag fields = readOpusTag(path).fields;
  fields.Title = "New title";
  fields.Genre = "Jazz";
  ASSERT_TRUE(savePanelTexts(path, fields));
  const Bytes after = readBytes(path);
  expectSoundStream(after, 0x0BADCAFE);
  const std::vector<ParsedPage> oldPages = pagesOf(before);
  const std::vector<ParsedPage> newPages = pagesOf(after);
  ASSERT_EQ(newPages.size(), oldPages.size());
  // Pages 0 and 1 hold the identification and comment headers. From page 2 on, even sequence
  // numbers and checksums must be the old ones.
  for (std::size_t i = 2; i < newPages.size(); ++i) EXPECT_EQ(newPages[i].bytes, oldPages[i].bytes) << i;
  // The changed title stays in its place and the new genre goes to the end, so existing comments
  // keep their order.
  EXPECT_EQ(tagsPacketOf(after),
            opusfixture::tags("libopus 1.3", {"TITLE=New title", "ENCODER=opusenc", "R128_TRACK_GAIN=-200", "GENRE=Jazz"}));
  EXPECT_EQ(readOpusTag(path).fields, fields);
}

TEST_F(OpusFile, AGrowingOrShrinkingHeaderIsLaidOutAfreshAndThePagesBehindRenumbered) {
  opusfixture::StreamLayout layout = tagged({"TITLE=Old"});
  // With one segment per page, the 647 bytes of the tags below make segments of 255, 255 and 137,
  // hence three pages.
  layout.segmentsPerTagsPage = 1;  // the small header still spans pages
  layout.tags = opusfixture::tags("libopus", {"TITLE=Old", "LYRICS=" + std::string(600, 'l')});
  const Bytes before = opusfixture::file(layout);
  write(before);
  const Bytes audioBefore = packetsOf(pagesOf(before)).back();
  audiotag fields = readOpusTag(path).fields;
  // The first round grows the header beyond three full pages of 65025 bytes; the second starts
  // from that result and shrinks it again.
  for (const std::size_t size : {std::size_t{200000}, std::size_t{3}}) {
    SCOPED_TRACE(size);
    fields.Comment = std::string(size, 'c');
    ASSERT_TRUE(savePanelTexts(path, fields));
    const Bytes after = readBytes(path);
    expectSoundStream(after, 0x0BADCAFE);
    const std::vector<Bytes> packets = packetsOf(pagesOf(after));
    EXPECT_EQ(packets.at(1), opusfixture::tags("libopus", {"TITLE=Old", "LYRICS=" + std::string(600, 'l'),
                                                            "COMMENT=" + fields.Comment}));
    EXPECT_EQ(packets.back(), audioBefore);
    // Only sequence numbers and checksums may change on these pages: the granule carries the play
    // time.
    EXPECT_EQ(pagesOf(after).back().granule, 4 * 48000);
    EXPECT_EQ(readOpusTag(path).fields.Comment, fields.Comment);
  }
}

TEST_F(OpusFile, BinaryDataBehindTheCommentsIsKeptWhenItsFirstBitSaysSo) {
  for (const Bytes& tail : {Bytes{1, 2, 3}, Bytes{0, 2, 3}}) {
    write(opusfixture::file(tagged({"TITLE=Old"}, tail)));
    audiotag fields;
    fields.Title = "New";
    ASSERT_TRUE(savePanelTexts(path, fields));
    EXPECT_EQ(tagsPacketOf(readBytes(path)),
              opusfixture::tags("libopus 1.3", {"TITLE=New"}, (tail[0] & 1) ? tail : Bytes{}));
  }
}

TEST_F(OpusFile, StreamsItCannotRewriteSafelyAreLeftAlone) {
  // The audio shares the last page of the comment header.
  opusfixture::StreamLayout sharing = tagged({"TITLE=Old"});
  sharing.extraOnLastTagsPage = Bytes(50, 7);
  // Another stream begins on the second page.
  Bytes multiplexed = opusfixture::file(tagged({"TITLE=Old"}));
  const std::vector<ParsedPage> pages = pagesOf(multiplexed);
  const Bytes other = page(2, 0, 99, 0, lacingOf(identification().size()), identification());
  // Placed right behind the identification page, this foreign first page makes two interleaved
  // streams.
  multiplexed.insert(multiplexed.begin() + static_cast<long>(pages[1].position), other.begin(), other.end());
  // The count of comments runs past the packet.
  opusfixture::StreamLayout damaged = tagged({});
  damaged.tags = opusfixture::tags("v", {"TITLE=a"});
  // Behind the eight letters, the four-byte vendor length and the one-letter vendor lies the low
  // byte of the count, so nine comments are declared and one is there. The pages are built
  // afterwards, so their checksums match.
  damaged.tags[8 + 4 + 1] = 9;
  for (const Bytes& bytes : {opusfixture::file(sharing), multiplexed, opusfixture::file(damaged)}) {
    write(bytes);
    // The stream is still recognised as Opus; it is the writing that is refused.
    EXPECT_TRUE(readOpusTag(path).valid);
    EXPECT_FALSE(savePanelTexts(path, titled("New")));
    EXPECT_FALSE(removeOpusTag(path));
    EXPECT_EQ(readBytes(path), bytes);
  }
}

TEST_F(OpusFile, AChainedStreamBehindIsCopiedAsItIs) {
  const Bytes first = opusfixture::file(tagged({"TITLE=One"}));
  opusfixture::StreamLayout second = tagged({"TITLE=Two"});
  second.serial = 77;
  const Bytes chained = opusfixture::file(second);
  Bytes bytes = first;
  bytes.insert(bytes.end(), chained.begin(), chained.end());
  write(bytes);
  audiotag fields;
  // Too long for one page, so the first stream is renumbered while the second must keep its own
  // numbers.
  fields.Comment = std::string(70000, 'c');
  ASSERT_TRUE(savePanelTexts(path, fields));
  const Bytes after = readBytes(path);
  EXPECT_TRUE(std::equal(chained.begin(), chained.end(), after.end() - static_cast<long>(chained.size())));
  EXPECT_EQ(readOpusTag(path).fields.Comment, fields.Comment);
}

TEST_F(OpusFile, RemoveLeavesVendorAndPictures) {
  Picture front;
  front.mimeType = "image/png";
  front.data = ByteBuffer(3000, 5);
  write(opusfixture::file(tagged({"TITLE=Old", "ARTIST=A"})));
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::SetFront, front}));
  EXPECT_EQ(readFrontCover(path), front);
  EXPECT_EQ(readOpusTag(path).fields.Artist, "A");
  // Removal clears the text fields but not the picture, which takes an edit of its own. After
  // both, the packet holds the vendor and no comment.
  ASSERT_TRUE(removeOpusTag(path));
  EXPECT_EQ(readOpusTag(path).fields, audiotag{});
  EXPECT_EQ(readFrontCover(path), front);
  ASSERT_TRUE(saveCoverEdit(path, {PictureEdit::Action::RemoveShown, {}}));
  EXPECT_FALSE(readFrontCover(path));
  EXPECT_EQ(tagsPacketOf(readBytes(path)), opusfixture::tags("libopus 1.3", {}));
}

}  // namespace
