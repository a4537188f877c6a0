/*
 * Saves and removes tags through TOggVorbis on small Ogg Vorbis files built in memory, then checks
 * the resulting bytes with a separate page and packet parser. The tests write a layout into a
 * temporary folder, call the class, and split the file again with streamOf. expectSoundStream
 * checks checksums, numbering and size, while expectSameAudio compares the audio pages with those
 * from before the save. Other tests use files that must be refused, or make file operations fail,
 * and there the old bytes have to stay.
 */
#include <sys/stat.h>

#include <filesystem>
#include <gtest/gtest.h>

#include "formats/ogg/oggvorbis.h"
#include "oggfixtures.h"
#include "platform/errors.h"

using namespace oggfixture;

namespace {

// The tests fill this with plain brace lists, so the order of the members decides which text lands
// in which field.
struct Fields {
  std::string title, artist, album;
  std::uint16_t track = 0;
  std::string year, genre, comment;
};

const Fields allSeven = {"T", "A", "Al", 7, "2020", "G", "C"};

// The object has read nothing beforehand, so whatever survives a save, such as the vendor and
// comments of other names, must come from the file that SaveTag opens itself. False means the file
// was refused; a file that does not exist ends in a VelmoraError instead.
bool saveFields(const std::string& path, const Fields& f) {
  TOggVorbis ogg;
  ogg.Title = f.title;
  ogg.Artist = f.artist;
  ogg.Album = f.album;
  ogg.Track = f.track;
  ogg.Year = f.year;
  ogg.Genre = f.genre;
  ogg.Comment = f.comment;
  return ogg.SaveTag(path);
}

// The file's logical stream as the independent reader sees it.
struct Stream {
  std::vector<ParsedPage> pages;
  std::vector<Bytes> packets;
  CommentList comments;
};

// The start offset skips bytes in front of the first page, such as an ID3v2 tag. The comment
// header is the second packet; with fewer than two packets the comments stay empty.
Stream streamOf(const Bytes& file, std::size_t start = 0) {
  Stream s;
  s.pages = pagesOf(file, start);
  s.packets = packetsOf(s.pages);
  if (s.packets.size() > 1) s.comments = commentsOf(s.packets[1]);
  return s;
}

// Pages are sound, numbered one after the other, and the whole file is pages.
void expectSoundStream(const Bytes& file, const Stream& s, std::size_t start = 0) {
  // Adding up the page sizes from here and comparing with the file size reveals bytes that belong
  // to no page.
  std::size_t end = start;
  for (std::size_t i = 0; i < s.pages.size(); ++i) {
    EXPECT_TRUE(s.pages[i].checksumOk) << "page " << i;
    EXPECT_EQ(s.pages[i].sequence, i) << "page " << i;
    end += s.pages[i].bytes.size();
  }
  EXPECT_EQ(end, file.size());
}

// The audio pages of two streams: the same bytes apart from sequence numbers and checksums.
void expectSameAudio(const Stream& before, const Stream& after, bool byteIdentical) {
  // The layouts used here end in three audio pages, while the number of header pages may change,
  // so pages are matched from the end: with 5 pages before and 7 after, index 2 is compared with
  // index 4.
  const std::size_t oldHeaders = before.pages.size() - 3;
  const std::size_t newHeaders = after.pages.size() - 3;
  ASSERT_GE(after.pages.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const ParsedPage& a = before.pages[oldHeaders + i];
    const ParsedPage& b = after.pages[newHeaders + i];
    EXPECT_EQ(a.granule, b.granule);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.lacing, b.lacing);
    // The first 27 bytes of an Ogg page are fixed fields, among them the sequence number and the
    // checksum, which change on renumbering. From byte 27 on come the segment table and the body.
    EXPECT_TRUE(std::equal(a.bytes.begin() + 27, a.bytes.end(), b.bytes.begin() + 27));
    if (byteIdentical) {
      EXPECT_EQ(a.bytes, b.bytes);
    }
  }
}

StreamLayout specWith(const std::string& vendor, const std::vector<std::string>& comments) {
  StreamLayout layout;
  layout.comment = commentHeader(vendor, comments);
  return layout;
}

}  // namespace

// Names are matched without regard to case, so title=old and the second TITLE both give way to the
// new title. PERFORMER and DESCRIPTION are dropped as other names for artist and comment. What is
// left follows the seven fields in its old order, even stray, which has no equals sign.
TEST(OggVorbisWriter, WritesTheSevenFieldsThenKeepsCommentsOfOtherNames) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  const Bytes before = vorbisFile(specWith(
      "vend", {"ENCODER=enc", "title=old", "PERFORMER=p", "REPLAYGAIN_TRACK_GAIN=-1 dB", "DESCRIPTION=d",
               "METADATA_BLOCK_PICTURE=" + std::string(400, 'p'), "TITLE=dup", "stray"}));
  writeBytes(path, before);
  ASSERT_TRUE(saveFields(path, allSeven));
  const Bytes after = readBytes(path);
  const Stream s = streamOf(after);
  expectSoundStream(after, s);
  EXPECT_EQ(s.comments.vendor, "vend");
  const std::vector<std::string> expected = {"TITLE=T", "ARTIST=A", "ALBUM=Al", "TRACKNUMBER=7", "DATE=2020",
                                             "GENRE=G", "COMMENT=C", "ENCODER=enc", "REPLAYGAIN_TRACK_GAIN=-1 dB",
                                             "METADATA_BLOCK_PICTURE=" + std::string(400, 'p'), "stray"};
  EXPECT_EQ(s.comments.comments, expected);
  // A Vorbis comment header ends with a framing byte, which has to be written back as 1.
  EXPECT_EQ(s.comments.tail, Bytes{1});
  const Stream old = streamOf(before);
  EXPECT_EQ(s.pages[0].bytes, old.pages[0].bytes);
  EXPECT_EQ(s.packets[2], old.packets[2]);  // the setup header
  // The comment header still fits its page, so no audio page needs a new number and even the
  // checksums must match.
  expectSameAudio(old, s, true);
  TOggVorbis ogg;
  ASSERT_TRUE(ogg.ReadFile(path));
  EXPECT_EQ(ogg.Title, "T");
  EXPECT_EQ(ogg.Track, 7);
  EXPECT_EQ(ogg.Comment, "C");
}

TEST(OggVorbisWriter, BlankFieldsAndTrackZeroAreNotWritten) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, vorbisFile(specWith("v", {"ARTIST=old", "TRACKNUMBER=4"})));
  TOggVorbis ogg;
  ogg.ReadFile(path);
  // Text is trimmed on its way to the file: blanks give no comment at all, and the album is stored
  // as x. Track 0 means no number and takes the old TRACKNUMBER=4 away.
  ogg.Title = " \t ";
  ogg.Artist = "";
  ogg.Album = "  x  ";
  ogg.Track = 0;
  ASSERT_TRUE(ogg.SaveTag(path));
  EXPECT_EQ(ogg.Album, "  x  ");  // the object keeps what it was given
  EXPECT_EQ(streamOf(readBytes(path)).comments.comments, std::vector<std::string>{"ALBUM=x"});
}

TEST(OggVorbisWriter, TextOutsideAsciiIsWrittenAsUtf8AndReadsBack) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, vorbisFile(specWith("v", {})));
  // The title ends in the two-byte U+00E9. The artist is the four-byte U+1D11E, which UTF-16 can
  // hold only as a surrogate pair, so a conversion that mishandles pairs would fail here.
  ASSERT_TRUE(saveFields(path, {"caf\xC3\xA9", "\xF0\x9D\x84\x9E", "", 0, "", "", ""}));
  EXPECT_EQ(streamOf(readBytes(path)).comments.comments,
            (std::vector<std::string>{"TITLE=caf\xC3\xA9", "ARTIST=\xF0\x9D\x84\x9E"}));
  TOggVorbis ogg;
  ogg.ReadFile(path);
  EXPECT_EQ(ogg.Title, "caf\xC3\xA9");
  EXPECT_EQ(ogg.Artist, "\xF0\x9D\x84\x9E");
}

TEST(OggVorbisWriter, PacketOfAMultipleOf255EndsWithAnEmptyEntryAndTheSetupKeepsItsLacing) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  const Bytes before = vorbisFile(specWith("v", {"TITLE=short"}));
  writeBytes(path, before);
  // 7 + 4 + 1 + 4 + 4 + "TITLE=" + 483 + framing = 510 bytes.
  ASSERT_TRUE(saveFields(path, {std::string(483, 'a'), "", "", 0, "", "", ""}));
  const Bytes after = readBytes(path);
  const Stream s = streamOf(after);
  expectSoundStream(after, s);
  ASSERT_EQ(s.packets[1].size(), 510u);
  const Stream old = streamOf(before);
  const auto setupLacing = lacingOf(old.packets[2].size());
  // A lacing entry below 255 ends a packet, so 510 bytes need 255, 255 and a closing 0. Without
  // the 0 a reader would join the setup header, which follows on the same page, to the comment
  // packet.
  std::vector<unsigned char> expected = {255, 255, 0};
  expected.insert(expected.end(), setupLacing.begin(), setupLacing.end());
  EXPECT_EQ(s.pages[1].lacing, expected);
  EXPECT_EQ(s.packets[2], old.packets[2]);
  EXPECT_EQ(s.pages.size(), old.pages.size());
}

TEST(OggVorbisWriter, Id3v2TagInFrontStaysAndALongVendorIsCut) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  StreamLayout layout = specWith(std::string(300, 'v'), {"TITLE=x"});
  layout.prefix = toBytes("ID3");
  // Completes a 10-byte ID3v2 header whose size field says 20, so the tag takes 30 bytes and the
  // first Ogg page begins at offset 30.
  for (const unsigned char b : {3, 0, 0, 0, 0, 0, 20}) layout.prefix.push_back(b);
  layout.prefix.resize(30, 0xEE);
  const Bytes before = vorbisFile(layout);
  writeBytes(path, before);
  ASSERT_TRUE(saveFields(path, allSeven));
  const Bytes after = readBytes(path);
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + 30, after.begin()));
  const Stream s = streamOf(after, 30);
  expectSoundStream(after, s, 30);
  EXPECT_EQ(s.comments.vendor, std::string(250, 'v'));
}

TEST(OggVorbisWriter, ReadOnlyFileIsRefusedAndKeepsItsMode) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  const Bytes original = vorbisFile(specWith("v", {}));
  writeBytes(path, original);
  ::chmod(path.c_str(), 0444);
  EXPECT_FALSE(saveFields(path, allSeven));
  // The keyword is needed because a function is called stat too. Starting from zeros, a failed
  // call would leave mode 0 and fail the check for 0444.
  struct stat info {};
  ::stat(path.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0444u);
  EXPECT_EQ(readBytes(path), original);
}

TEST(OggVorbisWriter, RemoveTagLeavesTheVendorAndNoComment) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, vorbisFile(specWith("the vendor", {"TITLE=t", "ENCODER=e", "ARTIST=a"})));
  TOggVorbis ogg;
  ogg.ReadFile(path);
  // Unlike SaveTag, which keeps comments of other names, this empties the whole list, ENCODER
  // included. The object is cleared along with the file, which is why it reads the title first.
  ogg.RemoveTag(path);
  EXPECT_EQ(ogg.Title, "");
  EXPECT_EQ(ogg.Track, 0);
  const Bytes after = readBytes(path);
  const Stream s = streamOf(after);
  expectSoundStream(after, s);
  EXPECT_EQ(s.comments.vendor, "the vendor");
  EXPECT_TRUE(s.comments.comments.empty());
  EXPECT_EQ(s.comments.tail, Bytes{1});
}

TEST(OggVorbisWriter, HeaderThatOutgrowsItsPageIsLaidOutAgainAndLaterPagesRenumbered) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(100000, 'P');
  const Bytes small = vorbisFile(specWith("v", {"TITLE=t"}));
  writeBytes(path, small);
  Fields big = allSeven;
  // A page holds at most 255 segments of 255 bytes, 65025 in all, so 70000 bytes cannot stay on
  // one page. The pages behind the header then need higher sequence numbers and new checksums.
  big.comment = std::string(70000, 'c');
  ASSERT_TRUE(saveFields(path, big));
  Bytes after = readBytes(path);
  Stream s = streamOf(after);
  expectSoundStream(after, s);
  EXPECT_GT(s.pages.size(), streamOf(small).pages.size());
  EXPECT_EQ(s.comments.comments[6], "COMMENT=" + big.comment);
  EXPECT_EQ(s.packets[2], streamOf(small).packets[2]);
  // Flag 1 would mark a page that continues a packet, but the comment header begins here.
  EXPECT_EQ(s.pages[1].flags, 0);
  expectSameAudio(streamOf(small), s, false);

  // A picture comment spread over pages is kept whole; removing the tag shrinks the header again.
  StreamLayout layout = specWith("v", {picture, "TITLE=t"});
  const Bytes pictured = vorbisFile(layout);
  writeBytes(path, pictured);
  ASSERT_TRUE(saveFields(path, allSeven));
  after = readBytes(path);
  s = streamOf(after);
  expectSoundStream(after, s);
  ASSERT_EQ(s.comments.comments.size(), 8u);
  EXPECT_EQ(s.comments.comments[7], picture);
  expectSameAudio(streamOf(pictured), s, false);

  TOggVorbis ogg;
  ogg.RemoveTag(path);
  after = readBytes(path);
  s = streamOf(after);
  expectSoundStream(after, s);
  // The identification page, one page shared by the short comment header and the setup header, and
  // three audio pages.
  EXPECT_EQ(s.pages.size(), 2u + 3u);
  EXPECT_TRUE(s.comments.comments.empty());
  expectSameAudio(streamOf(pictured), s, false);
}

TEST(OggVorbisWriter, ChainedStreamBehindTheEndIsCopiedAsItIs) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  StreamLayout second = specWith("w", {"TITLE=second"});
  // The serial number tells the two streams apart. The long comment forces the first to be
  // renumbered, and that must stop at its last page, since the second stream has a numbering of
  // its own.
  second.serial = 77;
  const Bytes tail = vorbisFile(second);
  Bytes file = vorbisFile(specWith("v", {"TITLE=first"}));
  file.insert(file.end(), tail.begin(), tail.end());
  writeBytes(path, file);
  Fields big = allSeven;
  big.comment = std::string(70000, 'c');
  ASSERT_TRUE(saveFields(path, big));
  const Bytes after = readBytes(path);
  ASSERT_GT(after.size(), tail.size());
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), after.end() - static_cast<long>(tail.size())));
}

TEST(OggVorbisWriter, WhatIsNotUnderstoodIsNotWritten) {
  std::vector<std::pair<const char*, Bytes>> files;
  StreamLayout layout;
  layout.comment = setupHeader(40);
  files.push_back({"no comment header", vorbisFile(layout)});
  // One comment is present but five are declared, so a parser that follows the count runs into the
  // end of the packet.
  layout.comment = commentHeader("v", {"TITLE=a"}, {1}, 5);
  files.push_back({"count past the packet", vorbisFile(layout)});
  // The byte behind the comments is there, but its lowest bit is 0; in the next case the byte
  // itself is absent.
  layout.comment = commentHeader("v", {"TITLE=a"}, {0});
  files.push_back({"no framing bit", vorbisFile(layout)});
  layout.comment = commentHeader("v", {"TITLE=a"}, {});
  files.push_back({"nothing behind the comments", vorbisFile(layout)});
  layout = StreamLayout{};
  layout.setup = commentHeader("v", {});
  files.push_back({"no setup header", vorbisFile(layout)});
  {
    const auto pages = pagesOf(vorbisFile(StreamLayout{}));
    // The second page loses its last 100 bytes while its segment table still promises them. The
    // identification page is put in front afterwards.
    files.push_back({"cut in the setup header", Bytes(pages[1].bytes.begin(), pages[1].bytes.end() - 100)});
    files.back().second.insert(files.back().second.begin(), pages[0].bytes.begin(), pages[0].bytes.end());
    Bytes multiplexed = pages[0].bytes;
    // Flag 2 marks the first page of a logical stream. A second such page with another serial,
    // ahead of the remaining header packets, means two streams are interleaved.
    const Bytes other = page(2, 0, 99, 0, lacingOf(30), identification());
    multiplexed.insert(multiplexed.end(), other.begin(), other.end());
    for (std::size_t i = 1; i < pages.size(); ++i)
      multiplexed.insert(multiplexed.end(), pages[i].bytes.begin(), pages[i].bytes.end());
    files.push_back({"multiplexed", multiplexed});
  }
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  for (const auto& [what, bytes] : files) {
    writeBytes(path, bytes);
    EXPECT_FALSE(saveFields(path, allSeven)) << what;
    TOggVorbis ogg;
    ogg.RemoveTag(path);
    // Compared after both the refused save and the removal, so neither may have written. The
    // folder check that follows shows that no helper file was left behind.
    EXPECT_EQ(readBytes(path), bytes) << what;
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.ogg"}) << what;
  }
  EXPECT_THROW(saveFields(folder.file("missing.ogg"), allSeven), VelmoraError);
}

TEST(OggVorbisWriter, PagesThatCannotBeRenumberedSafelyStopTheSave) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  Fields big = allSeven;
  big.comment = std::string(70000, 'c');
  // An audio packet sharing the setup header's page.
  StreamLayout layout;
  const Bytes audio(100, 0x42);
  // Builds the second page by hand from three packets: comment header, setup header and 100 bytes
  // of audio. The lacing entries are strung together in the same order, because they alone tell a
  // reader where each packet ends.
  Bytes body = layout.comment;
  body.insert(body.end(), layout.setup.begin(), layout.setup.end());
  body.insert(body.end(), audio.begin(), audio.end());
  std::vector<unsigned char> lacing = lacingOf(layout.comment.size());
  for (const std::size_t size : {layout.setup.size(), audio.size()}) {
    const auto more = lacingOf(size);
    lacing.insert(lacing.end(), more.begin(), more.end());
  }
  const auto pages = pagesOf(vorbisFile(layout));
  Bytes shared = pages[0].bytes;
  // Takes sequence number 1, the place of the page it replaces, so the later pages can follow with
  // the numbers they already have.
  const Bytes second = page(0, 100, layout.serial, 1, lacing, body);
  shared.insert(shared.end(), second.begin(), second.end());
  for (std::size_t i = 2; i < pages.size(); ++i) shared.insert(shared.end(), pages[i].bytes.begin(), pages[i].bytes.end());
  writeBytes(path, shared);
  EXPECT_FALSE(saveFields(path, big));
  EXPECT_EQ(readBytes(path), shared);
  ASSERT_TRUE(saveFields(path, allSeven));  // fits the page: the audio packet stays behind the header
  EXPECT_EQ(streamOf(readBytes(path)).packets[3], audio);

  // A damaged audio page is not given a fresh checksum.
  Bytes damaged = vorbisFile(StreamLayout{});
  // Changes the last page but not its stored checksum. The header has to outgrow its page in this
  // case, because that is what makes the save renumber audio pages, and a recomputed checksum
  // would hide the damage.
  damaged[damaged.size() - 5] ^= 0xFF;
  writeBytes(path, damaged);
  EXPECT_FALSE(saveFields(path, big));
  EXPECT_EQ(readBytes(path), damaged);
}

TEST(OggVorbisWriter, AFailureAtAnyFileStepLeavesTheFileAsItWas) {
  const std::string picture = "METADATA_BLOCK_PICTURE=" + std::string(70000, 'P');
  for (const bool repaginate : {false, true}) {
    TempFolder folder;
    const std::string path = folder.file("a.ogg");
    // Both arms spell out the vector type because a bare brace list cannot be an operand of the
    // conditional operator.
    const Bytes original = vorbisFile(specWith("v", repaginate ? std::vector<std::string>{picture} : std::vector<std::string>{}));
    // Each round restores the file and makes a later operation fail. If a save took 12 operations,
    // rounds 1 to 12 would each hit one; round 13 would run through, report 12 taken and end the
    // loop.
    for (long step = 1;; ++step) {
      writeBytes(path, original);
      filefaults::failAtStep(step);
      bool saved = false;
      try {
        saved = saveFields(path, allSeven);
      } catch (const VelmoraError&) {
      }
      const long taken = filefaults::stepsTaken();
      // Switched off before the checks, which do file work of their own; the step count is read
      // first.
      filefaults::disarm();
      EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"a.ogg"}) << step;
      // A failed step either ends the save with the file untouched, or hit a read the save can do
      // without; the file is never left in between.
      if (saved) {
        EXPECT_EQ(streamOf(readBytes(path)).comments.comments.size(), repaginate ? 8u : 7u) << step;
      } else {
        ASSERT_EQ(readBytes(path), original) << "step " << step;
      }
      if (taken < step) {
        EXPECT_TRUE(saved);
        break;
      }
      // Ends the test if no round ever gets through without meeting the fault.
      ASSERT_LT(step, 10000);
    }
  }
}
