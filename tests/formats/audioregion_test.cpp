// Where each format's audio lies, on files built in code whose audio bytes are known: the region's
// bytes taken one after the other are exactly those, whatever tags surround them; and the region's
// checksum over stretches that cross the reading blocks is that of the same bytes in one piece.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "asffixture.h"
#include "flacfixtures.h"
#include "formats/ape/framedaudio.h"
#include "formats/asf/asfheader.h"
#include "formats/flac/flacmetadata.h"
#include "formats/mp4/mp4atoms.h"
#include "formats/ogg/oggaudio.h"
#include "mp4fixtures.h"
#include "oggfixtures.h"
#include "platform/files.h"
#include "testfiles.h"

namespace {

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The standard fixes mt19937's output, so a seed yields the same bytes on every platform.
// Different seeds make pieces that differ, so a region lying a few bytes off cannot match by
// chance, as it could with a run of equal bytes.
Bytes patternedBytes(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (unsigned char& byte : out) byte = static_cast<unsigned char>(random());
  return out;
}

// An ID3v2.4 tag with an empty body of zeros. The size counts the body alone, neither the 10-byte
// header nor the footer, so a tag with a 40-byte body and a footer takes 60 bytes in the file. The
// flag 0x10 announces the footer.
Bytes id3v2Tag(std::size_t bodySize, bool footer = false) {
  Bytes tag = toBytes("ID3");
  tag.insert(tag.end(), {4, 0, static_cast<unsigned char>(footer ? 0x10 : 0)});
  // The size goes in seven bits a byte, highest first, with the top bit clear. 300 is 2 * 128 + 44
  // and becomes 0, 0, 2, 44.
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<unsigned char>((bodySize >> shift) & 0x7F));
  tag.resize(10 + bodySize, 0);
  if (footer) {
    appendText(tag, "3DI");
    tag.insert(tag.end(), tag.begin() + 3, tag.begin() + 10);
  }
  return tag;
}

Bytes id3v1Tag() {
  Bytes tag = toBytes("TAGTitle");
  // An ID3v1 tag has a fixed length of 128 bytes and is found by its distance from the end of the
  // file, so the rest is filled with zeros.
  tag.resize(128, 0);
  return tag;
}

// Items and a footer, and a header in front when asked.
Bytes apeTag(bool header) {
  Bytes items;
  // An item is the length of its value, its flags, the key with a closing zero, then the value
  // without one. The value "A song" has 6 bytes, and the whole item 4 + 4 + 5 + 1 + 6 = 20.
  appendLittleEndian(items, 6, 4);
  appendLittleEndian(items, 0, 4);
  appendText(items, "Title");
  items.push_back(0);
  appendText(items, "A song");
  const auto frame = [&](bool isHeader) {
    Bytes out = toBytes("APETAGEX");
    appendLittleEndian(out, 2000, 4);
    // The size counts the items and the footer but not a header, so header and footer carry the
    // same number: 20 + 32 = 52. A tag with a header thus takes 84 bytes, 32 more than its size
    // field says.
    appendLittleEndian(out, items.size() + 32, 4);
    appendLittleEndian(out, 1, 4);
    // Bit 31 says that the tag has a header and stands in both frames; bit 29 is set in the header
    // alone and tells the two apart.
    appendLittleEndian(out, (header ? 0x80000000u : 0) | (isHeader ? 0x20000000u : 0), 4);
    out.resize(32, 0);
    return out;
  };
  return header ? joined({frame(true), items, frame(false)}) : joined({items, frame(false)});
}

Bytes lyrics3v2Tag() {
  Bytes tag = toBytes("LYRICSBEGININD00002 1LYR00005hello");
  // The six digits count everything from "LYRICSBEGIN" up to themselves, but neither themselves
  // nor the closing "LYRICS200". Here that is 34 bytes, written as "000034".
  const std::string size = std::to_string(tag.size());
  appendText(tag, std::string(6 - size.size(), '0') + size + "LYRICS200");
  return tag;
}

// The older form has no size field, so its start can only be found by looking backwards for the
// opening marker.
Bytes lyrics3v1Tag() { return toBytes("LYRICSBEGINsome words of a songLYRICSEND"); }

// The region's bytes one after the other.
std::optional<Bytes> regionBytes(const Bytes& file, const std::function<std::optional<AudioRegion>(InputFile&)>& locate) {
  const TempFolder folder;
  writeBytes(folder.file("file"), file);
  InputFile input(folder.file("file"));
  const std::optional<AudioRegion> region = locate(input);
  // No region is kept apart from an empty one: the file made of an ID3v1 tag alone expects empty
  // bytes, while text that is no ASF file expects nullopt.
  if (!region) return std::nullopt;
  Bytes out;
  for (const ByteRange& range : *region) {
    EXPECT_LE(range.end(), static_cast<std::int64_t>(file.size()));
    out.insert(out.end(), file.begin() + range.position, file.begin() + range.end());
  }
  return out;
}

struct Layout {
  const char* name;
  Bytes file;
  Bytes audio;
};

TEST(FramedAudio, IsTheBytesBetweenTheId3v2TagsInFrontAndTheTagsAtTheEnd) {
  const Bytes audio = patternedBytes(5000, 1);
  const Layout layouts[] = {
      {"no tag", audio, audio},
      {"ID3v2", joined({id3v2Tag(300), audio}), audio},
      {"two ID3v2 tags, the second with a footer", joined({id3v2Tag(300), id3v2Tag(40, true), audio}), audio},
      {"ID3v1", joined({audio, id3v1Tag()}), audio},
      {"APE tag with header, then ID3v1", joined({audio, apeTag(true), id3v1Tag()}), audio},
      {"APE tag at the very end", joined({id3v2Tag(100), audio, apeTag(false)}), audio},
      {"Lyrics3 v2, APE tag, ID3v1", joined({audio, lyrics3v2Tag(), apeTag(true), id3v1Tag()}), audio},
      {"APE tag, Lyrics3 v1, ID3v1", joined({audio, apeTag(false), lyrics3v1Tag(), id3v1Tag()}), audio},
      {"a file of an ID3v1 tag alone", id3v1Tag(), {}},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // Both locators must agree on each of these layouts, whichever kind of tag the format itself
    // would normally carry.
    EXPECT_EQ(regionBytes(layout.file, id3v2TaggedAudioRegion), layout.audio);
    EXPECT_EQ(regionBytes(layout.file, apeTaggedAudioRegion), layout.audio);
  }
  // A size 8 bytes past the end: no tag, all of it is audio.
  Bytes pastTheEnd = joined({id3v2Tag(300), audio});
  // The file has 10 + 300 + 5000 = 5310 bytes, so the claimed size is 5308 and the tag would end
  // at 10 + 5308 = 5318, 8 bytes too far.
  const std::size_t claimed = pastTheEnd.size() + 8 - 10;
  // 5308 is 41 * 128 + 60, so the last two size bytes become 41 and 60. The two in front may stay
  // zero because the number is below 16384.
  pastTheEnd[8] = static_cast<unsigned char>(claimed >> 7);
  pastTheEnd[9] = static_cast<unsigned char>(claimed & 0x7F);
  // The false header itself counts as audio too, so the expected bytes are the whole file and not
  // just what follows the 300 zeros.
  EXPECT_EQ(regionBytes(pastTheEnd, id3v2TaggedAudioRegion), pastTheEnd);
  EXPECT_EQ(regionBytes(pastTheEnd, apeTaggedAudioRegion), pastTheEnd);
  // An APE tag appended behind it makes the ID3v2 tag fit the file; for the ".ape" row, whose saves
  // append such tags, it stays no tag.
  EXPECT_EQ(regionBytes(joined({pastTheEnd, apeTag(false)}), apeTaggedAudioRegion), pastTheEnd);
}

TEST(OggAudio, IsThePacketsBehindTheHeaderPacketsWhateverThePagesAround) {
  using namespace oggfixture;
  // A Vorbis header packet opens with its type, 3 for the comment and 5 for the setup, and the
  // word "vorbis".
  const Bytes comment = joined({Bytes{3}, toBytes("vorbis"), patternedBytes(600, 2)});
  const Bytes setup = joined({Bytes{5}, toBytes("vorbis"), patternedBytes(300, 3)});
  const Bytes first = patternedBytes(100, 4), second = patternedBytes(700, 5), third = patternedBytes(90, 6);
  // The second page carries the comment, the setup and the first audio packet; the second packet
  // runs on over a third page, which the third packet ends.
  std::vector<unsigned char> lacing = lacingOf(comment.size());
  for (const Bytes* packet : {&setup, &first}) {
    const auto more = lacingOf(packet->size());
    lacing.insert(lacing.end(), more.begin(), more.end());
  }
  // A lacing value of 255 means that the packet goes on, and only a smaller one ends it. Two of
  // them at the end of the page leave the second packet open after 510 of its 700 bytes; the other
  // 190 open the third page.
  lacing.insert(lacing.end(), {255, 255});
  const Bytes secondHead(second.begin(), second.begin() + 510);
  const Bytes secondRest(second.begin() + 510, second.end());
  const auto restLacing = lacingOf(secondRest.size());
  std::vector<unsigned char> lastLacing = restLacing;
  const auto thirdLacing = lacingOf(third.size());
  lastLacing.insert(lastLacing.end(), thirdLacing.begin(), thirdLacing.end());
  const auto pages = [&](std::uint32_t firstSequence) {
    // In Ogg's header flags 2 marks the first page of a stream, and 5 is a continued packet (1) on
    // the last page (4).
    return joined({page(2, 0, 7, firstSequence, lacingOf(30), identification()),
                   page(0, 0, 7, firstSequence + 1, lacing, joined({comment, setup, first, secondHead})),
                   page(5, 4000, 7, firstSequence + 2, lastLacing, joined({secondRest, third}))});
  };
  const Bytes audio = joined({first, second, third});
  EXPECT_EQ(regionBytes(pages(0), vorbisAudioRegion), audio);
  EXPECT_EQ(regionBytes(joined({id3v2Tag(50), pages(9)}), vorbisAudioRegion), audio)
      << "renumbered pages behind an ID3v2 tag";
  // Opus has one header packet less: the setup would be audio.
  EXPECT_EQ(regionBytes(pages(0), opusAudioRegion), joined({setup, audio}));
  const Bytes junk = toBytes("not a page at all");
  // Bytes behind the last page that form no page are not dropped: they count as audio, so that a
  // change in them would not go unseen.
  EXPECT_EQ(regionBytes(joined({pages(0), junk}), vorbisAudioRegion), joined({audio, junk}));
}

TEST(Mp4Audio, IsTheMediaDataOfEveryMdatAndAllBehindAHeaderThatCannotBeTrusted) {
  // The movie header may stand in front of the media data or behind it; the region must come out
  // the same both ways.
  for (const bool moovFirst : {true, false}) {
    mp4fixture::FileLayout layout;
    layout.moovFirst = moovFirst;
    const Bytes second = patternedBytes(40, 7);
    // A second "mdat" at the top level makes the region more than one stretch. Its bytes are
    // expected right after those of the first, without the atom header between them.
    layout.extraTop = mp4fixture::atom("mdat", second);
    Bytes media;
    for (int i = 0; i < mp4fixture::chunkCount; ++i) media = joined({media, mp4fixture::chunk(i)});
    const Bytes file = mp4fixture::file(layout);
    EXPECT_EQ(regionBytes(file, mp4AudioRegion), joined({media, second}));
    const Bytes cut = toBytes("\0\0\0\x03odd");
    EXPECT_EQ(regionBytes(joined({file, cut}), mp4AudioRegion), joined({media, second, cut}));
  }
}

TEST(AsfAudio, IsTheDataObjectBehindTheHeader) {
  const Bytes file = asf::typicalFile();
  // An index object may follow the data object at the top level, so the region has to end with the
  // data object and not with the file.
  const Bytes index = asf::object("D6E229D3-35DA-11D1-9034-00A0C90349BE", patternedBytes(30, 8));
  EXPECT_EQ(regionBytes(joined({file, index}), asfAudioRegion), asf::body(file));
  EXPECT_EQ(regionBytes(toBytes("not an ASF file at all, only text"), asfAudioRegion), std::nullopt);
}

TEST(FlacAudio, IsAllBehindTheLastMetadataBlock) {
  const Bytes frames = flacfixture::audio(4000);
  const Bytes file = flacfixture::file({{FlacStreamInfo, flacfixture::streamInfo()}, {FlacVorbisComment, flacfixture::comments("v", {"TITLE=x"})}}, id3v2Tag(20), frames);
  EXPECT_EQ(regionBytes(file, flacAudioRegion), frames);
}

TEST(RegionChecksum, IsThatOfTheBytesInOnePieceAndFollowsThemAlone) {
  const Bytes file = patternedBytes(3 << 20, 9);
  // With 1 MiB as the mark, the second stretch runs from 100 bytes before it to 100 bytes behind
  // it, the third is longer than a whole MiB, and the last ends exactly with the file.
  const AudioRegion region = {{10, 300}, {(1 << 20) - 100, 200}, {(1 << 20) + 500, (1 << 20) + 7}, {(3 << 20) - 5, 5}};
  Bytes pieces;
  for (const ByteRange& range : region) pieces.insert(pieces.end(), file.begin() + range.position, file.begin() + range.end());
  const TempFolder folder;
  const auto checksum = [&](const Bytes& bytes, const AudioRegion& over) {
    writeBytes(folder.file("file"), bytes);
    InputFile input(folder.file("file"));
    return regionChecksum(input, over);
  };
  const std::optional<std::uint64_t> whole = checksum(file, region);
  // Without this stop two failed checksums would compare equal as nullopt, and the comparison
  // below would pass without having checked a thing.
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole, checksum(pieces, {{0, static_cast<std::int64_t>(pieces.size())}}));
  // Byte 309 is the last of the first stretch (10 + 300 - 1), the next lies in the second stretch
  // behind the 1 MiB mark, and the last is the final byte of the file. A stretch read one byte
  // short would miss the first or the last.
  for (const std::int64_t position : {std::int64_t{309}, std::int64_t{(1 << 20) + 50}, std::int64_t{(3 << 20) - 1}}) {
    Bytes changed = file;
    changed[static_cast<std::size_t>(position)] ^= 1;
    EXPECT_NE(checksum(changed, region), whole) << "byte " << position << " inside";
  }
  Bytes outside = file;
  // Byte 400 lies in the gap between the first stretch, which ends at 310, and the second.
  outside[400] ^= 1;
  EXPECT_EQ(checksum(outside, region), whole) << "a byte outside the region";
  // Six bytes from five before the end reach one byte too far. That must give no checksum at all,
  // not one over the bytes that are there.
  EXPECT_EQ(checksum(file, {{(3 << 20) - 5, 6}}), std::nullopt) << "a stretch past the end";
}

}  // namespace
