/*
 * Tests TOggVorbis, which reads the stream figures and comments of an Ogg Vorbis file and saves
 * its tag. Most tests describe a file as a StreamLayout, change one part of it, let vorbisFile
 * build the bytes and pass them to readBack, which writes them to disk and reads them in. Reading
 * and validity are separate answers: a stream with unusable figures still reads, whereas a file
 * that is not Vorbis fails and leaves the object reset. Other tests use the output of real
 * encoders and a folder of sample files.
 */
#include "formats/ogg/oggvorbis.h"

#include <dirent.h>

#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "encodedfiles.h"
#include "oggfixtures.h"
#include "platform/errors.h"

using namespace oggfixture;

namespace {

// An ID3v2 tag of bodySize bytes (plus a footer when flagged).
Bytes id3v2Tag(std::size_t bodySize, bool footer = false) {
  Bytes out = toBytes("ID3");
  out.push_back(4);
  out.push_back(0);
  out.push_back(footer ? 0x10 : 0);
  // The size is stored in four bytes of seven bits each, highest first: 990 = 7 * 128 + 94 becomes
  // 0, 0, 7, 94. It leaves out the 10-byte header and the footer.
  for (int shift = 21; shift >= 0; shift -= 7) out.push_back(static_cast<unsigned char>((bodySize >> shift) & 0x7F));
  out.resize(out.size() + bodySize + (footer ? 10 : 0), 0);
  return out;
}

// The path is built from the folder, so folder has to be declared first. The object must stay in
// scope while the test uses the file.
struct Written {
  TempFolder folder;
  std::string path;
  explicit Written(const Bytes& bytes) : path(folder.file("song.ogg")) { writeBytes(path, bytes); }
};

// Writes the bytes to a file of its own and reads them. A result other than expected is recorded
// as a failure, but the caller still gets the object to check.
TOggVorbis readBack(const Bytes& bytes, bool expected = true) {
  Written file(bytes);
  TOggVorbis ogg;
  EXPECT_EQ(ogg.ReadFile(file.path), expected);
  return ogg;
}

StreamLayout withComments(const std::string& vendor, const std::vector<std::string>& comments) {
  StreamLayout layout;
  layout.comment = commentHeader(vendor, comments);
  return layout;
}

}  // namespace

TEST(OggVorbisReader, FieldsFollowTheNamesInAnyCaseWithFallbacksAndLaterValues) {
  const TOggVorbis ogg = readBack(vorbisFile(withComments(
      "the vendor", {"title=First", "ARTIST=", "Performer=The Performer", "Album=An Album", "tracknumber=3/12",
                     "DATE=2001", "GENRE=Rock", "DESCRIPTION=Described", "TITLE=Second", "ENCODER=x", "no equals"})));
  // The later TITLE wins although the first was spelled in lower case. The empty ARTIST counts as
  // absent and lets Performer in, and the entry without an equals sign is passed over.
  EXPECT_EQ(ogg.Title, "Second");
  EXPECT_EQ(ogg.Artist, "The Performer");
  EXPECT_EQ(ogg.Album, "An Album");
  EXPECT_EQ(ogg.Track, 3);
  EXPECT_EQ(ogg.Year, "2001");
  EXPECT_EQ(ogg.Genre, "Rock");
  EXPECT_EQ(ogg.Comment, "Described");
  EXPECT_EQ(ogg.Vendor, "the vendor");
  EXPECT_TRUE(ogg.IsValid());

  // The fields themselves win over their stand-ins, whatever the order.
  const TOggVorbis both = readBack(vorbisFile(
      withComments("v", {"DESCRIPTION=d", "PERFORMER=p", "ARTIST=  a  ", "COMMENT=c"})));
  // Spaces around the value are dropped.
  EXPECT_EQ(both.Artist, "a");
  EXPECT_EQ(both.Comment, "c");
}

TEST(OggVorbisReader, TrackKeepsTheLowEightBitsOfTheNumberBeforeTheSlash) {
  // 300 - 256 leaves 44. Spaces are ignored and a dollar sign starts a hexadecimal number. Text
  // that is no number, such as "3a", gives 0 as a whole instead of its leading digits.
  const std::pair<const char*, int> cases[] = {{"3/12", 3}, {"300", 44}, {"7", 7},
                                               {" 12 ", 12}, {"$0C", 12}, {"3a", 0}, {"", 0}, {"1/", 1}};
  for (const auto& [text, track] : cases)
    EXPECT_EQ(readBack(vorbisFile(withComments("v", {std::string("TRACKNUMBER=") + text}))).Track, track) << text;
}

TEST(OggVorbisReader, StringsAreCutAt250BytesAndUtf8DecodedWhole) {
  // "TITLE=" and 243 letters make 249 bytes, so byte 250 is the first half of the é. The cut
  // leaves that half alone, and decoding drops it.
  const std::string cutSequence = "TITLE=" + std::string(243, 'a') + "\xC3\xA9" + "tail";  // é split at 250
  const std::string longVendor(300, 'V');
  const TOggVorbis ogg = readBack(vorbisFile(withComments(
      longVendor, {cutSequence, "ARTIST=\xF0\x9D\x84\x9E clef", "ALBUM=ab\xC3(cd", "GENRE=caf\xC3\xA9",
                   "COMMENT=" + std::string(300, 'c')})));
  EXPECT_EQ(ogg.Title, std::string(243, 'a'));
  EXPECT_EQ(ogg.Artist, "\xF0\x9D\x84\x9E clef");  // a four-byte sequence
  EXPECT_EQ(ogg.Album, "ab");                       // decoding ends at a broken sequence
  EXPECT_EQ(ogg.Genre, "caf\xC3\xA9");
  // The limit of 250 applies to the whole string with its name, so "COMMENT=" takes 8 and leaves
  // 242 letters. The vendor has no name and keeps the full 250.
  EXPECT_EQ(ogg.Comment, std::string(250 - 8, 'c'));
  EXPECT_EQ(ogg.Vendor, std::string(250, 'V'));
}

TEST(OggVorbisReader, FirstStringIsTheVendorEvenWithAnEqualsSign) {
  const TOggVorbis ogg = readBack(vorbisFile(withComments("TITLE=not a title", {"stray text", "ALBUM=a"})));
  EXPECT_EQ(ogg.Vendor, "TITLE=not a title");
  EXPECT_EQ(ogg.Title, "");
  EXPECT_EQ(ogg.Album, "a");
  // An empty vendor still takes the first place; the text behind it must not move up into it.
  const TOggVorbis empty = readBack(vorbisFile(withComments("", {"stray text"})));
  EXPECT_EQ(empty.Vendor, "");
}

TEST(OggVorbisReader, StreamFiguresAndValidity) {
  StreamLayout layout;
  layout.audioPages = 3;  // granule 3 * 44100
  const Bytes file = vorbisFile(layout);
  const TOggVorbis ogg = readBack(file);
  EXPECT_EQ(ogg.FileSize(), static_cast<std::int64_t>(file.size()));
  EXPECT_EQ(ogg.Channels(), 2);
  EXPECT_EQ(ogg.SampleRate(), 44100);
  EXPECT_EQ(ogg.NominalBitRate(), 128);
  // The granule position of the last page is the number of samples: 132300 / 44100 gives 3
  // seconds.
  EXPECT_EQ(ogg.Samples(), 3 * 44100);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 3.0);
  // Bytes per second times 8 / 1000 is the same as dividing by 125, which gives kbit/s for the
  // whole file, headers included.
  EXPECT_EQ(ogg.BitRate(), static_cast<int>(std::nearbyint(file.size() / 3.0 / 125)));
  EXPECT_TRUE(ogg.IsValid());

  struct Case {
    unsigned channels;
    std::uint32_t rate;
    std::int32_t nominal;
    int kbps;
    bool valid;
  };
  // 112.5 rounds to 112 and 113.5 to 114. One or two channels and a sample rate above zero make
  // these streams valid; a negative nominal rate just reads as 0 and does no harm to that.
  const Case cases[] = {{1, 44100, 112500, 112, true},  // halves to the even neighbour
                        {2, 48000, 113500, 114, true},  {3, 44100, 128000, 128, false},
                        {0, 44100, 128000, 128, false}, {2, 0, 128000, 128, false},
                        {2, 44100, -1, 0, true}};
  for (const Case& c : cases) {
    layout.identification = identification(c.channels, c.rate, c.nominal);
    // readBack expects success here for the invalid streams too, whose channel count is still
    // reported.
    const TOggVorbis read = readBack(vorbisFile(layout));
    EXPECT_EQ(read.Channels(), c.channels);
    EXPECT_EQ(read.NominalBitRate(), c.kbps) << c.nominal;
    EXPECT_EQ(read.IsValid(), c.valid) << c.channels << " " << c.rate;
  }
}

TEST(OggVorbisReader, WithoutALastPageTheDurationFollowsTheNominalBitRate) {
  for (const unsigned channels : {2u, 1u}) {
    for (const bool tagged : {false, true}) {
      StreamLayout layout;
      layout.identification = identification(channels, 44100, 128000);
      layout.audioPages = 0;
      // The tag has 990 bytes plus its 10-byte header, 1000 in all.
      if (tagged) layout.prefix = id3v2Tag(990);
      Bytes file = vorbisFile(layout);
      file.resize(1000000 + layout.prefix.size(), 0x55);  // audio without a page start near the end
      const TOggVorbis ogg = readBack(file);
      EXPECT_EQ(ogg.Samples(), 0);
      EXPECT_EQ(ogg.ID3v2Size(), tagged ? 1000 : 0);
      // The tag in front is left out, so both variants count 1000000 bytes. At 128 kbit/s that is
      // 8000000 / 128000 = 62.5 seconds. For one channel half the rate is assumed, which doubles
      // the time to 125 seconds and gives 64 kbit/s.
      EXPECT_DOUBLE_EQ(ogg.Duration(), channels == 2 ? 62.5 : 125.0);
      EXPECT_EQ(ogg.BitRate(), channels == 2 ? 128 : 64);
    }
  }
}

TEST(OggVorbisReader, AnId3v2TagInFrontIsSkippedAndCounted) {
  for (const bool footer : {false, true}) {
    StreamLayout layout = withComments("v", {"TITLE=behind a tag"});
    layout.prefix = id3v2Tag(500, footer);
    const TOggVorbis ogg = readBack(vorbisFile(layout));
    // The 500 bytes of content gain 10 for the header and another 10 for the footer. Missing the
    // footer would make the reader look for the first page 10 bytes too early.
    EXPECT_EQ(ogg.ID3v2Size(), footer ? 520 : 510);
    EXPECT_EQ(ogg.Title, "behind a tag");
    EXPECT_DOUBLE_EQ(ogg.Duration(), 3.0);
  }
}

TEST(OggVorbisReader, CommentHeaderSpanningPagesIsReassembled) {
  Bytes picture(100000, 'P');
  std::string pictureComment = "METADATA_BLOCK_PICTURE=" + std::string(picture.begin(), picture.end());
  // The header has over 100000 bytes, so even with 255 entries a page, 65025 bytes at most, it
  // needs a second one. With one entry a page it is cut at least every 255 bytes.
  for (const std::size_t perPage : {1u, 3u, 255u}) {
    StreamLayout layout = withComments(std::string(600, 'v'), {pictureComment, "TITLE=after the picture", "ALBUM=x"});
    layout.segmentsPerHeaderPage = perPage;
    const TOggVorbis ogg = readBack(vorbisFile(layout));
    EXPECT_EQ(ogg.Title, "after the picture") << perPage;
    EXPECT_EQ(ogg.Album, "x");
    // The vendor is 600 bytes long and kept to 250. The remaining 350 must still be skipped, or
    // the comments behind it would be read from the wrong place.
    EXPECT_EQ(ogg.Vendor, std::string(250, 'v'));
  }
}

TEST(OggVorbisReader, LengthsAndCountsEndAtTheEndOfThePacket) {
  // More comments announced than there are.
  StreamLayout layout;
  // The last argument replaces the true count. Reading stops where the packet ends and keeps the
  // two comments found by then.
  layout.comment = commentHeader("v", {"TITLE=a", "ARTIST=b"}, {1}, 100000);
  EXPECT_EQ(readBack(vorbisFile(layout)).Artist, "b");
  // The last string runs past the packet: the setup header behind it is not read as its text.
  layout.comment = commentHeader("v", {"TITLE=a"}, {20, 0, 0, 0, 'A', 'L', 'B', 'U', 'M', '=', 'x'}, 2);
  // The second string announces 20 bytes but only the 7 of "ALBUM=x" are left, so it is dropped
  // instead of being shown in part.
  const TOggVorbis ogg = readBack(vorbisFile(layout));
  EXPECT_EQ(ogg.Title, "a");
  EXPECT_EQ(ogg.Album, "");
  // Lengths of 2^31 and more and a negative count.
  for (const std::uint32_t length : {0x80000000u, 0xFFFFFFFFu}) {
    // Built by hand, because the vendor length itself has to be wrong. Such a length is negative
    // as a signed 32-bit number and must neither be read nor make ReadFile fail.
    Bytes packet{3};
    appendText(packet, "vorbis");
    appendLittleEndian(packet, length, 4);
    appendText(packet, "vendor");
    layout.comment = packet;
    EXPECT_EQ(readBack(vorbisFile(layout)).Vendor, "") << length;
  }
  layout.comment = commentHeader("v", {"TITLE=a"}, {1}, 0xFFFFFFFFu);
  // The count is -1 as a signed number, so not even the sound first comment is read.
  EXPECT_EQ(readBack(vorbisFile(layout)).Title, "");
}

TEST(OggVorbisReader, OtherStreamsAreNotVorbisFiles) {
  TempFolder folder;
  TOggVorbis ogg;
  writeBytes(folder.file("good.ogg"), vorbisFile(withComments("v", {"TITLE=t"})));
  // Fills the object first, so that the checks below show a failed read clearing the earlier
  // values.
  ASSERT_TRUE(ogg.ReadFile(folder.file("good.ogg")));

  StreamLayout flac;
  // The identification packet of FLAC in Ogg: the pages are proper, but the codec is another.
  flac.identification = {0x7F, 'F', 'L', 'A', 'C', 1, 0, 0, 1};
  flac.identification.resize(51, 0);
  Bytes noOgg = vorbisFile(StreamLayout{});
  noOgg[0] = 'X';
  // Next to the FLAC stream come a broken capture pattern, an empty file and one that ends right
  // after the capture pattern.
  for (const Bytes& file : {vorbisFile(flac), noOgg, Bytes{}, toBytes("OggS")}) {
    writeBytes(folder.file("bad.ogg"), file);
    EXPECT_FALSE(ogg.ReadFile(folder.file("bad.ogg")));
    EXPECT_EQ(ogg.Title, "");  // the object is reset
    EXPECT_EQ(ogg.FileSize(), 0);
    EXPECT_FALSE(ogg.IsValid());
  }
}

TEST(OggVorbisReader, TwoMultiplexedVorbisStreamsTakeThePlayTimeOfTheFirstStreamsLastPage) {
  // Both identification pages first, then the headers and the audio pages of the two streams in turn;
  // the second stream (half the rate, its own granule count) ends the file.
  const std::uint32_t first = 0x1111, second = 0x2222;
  Bytes file;
  const auto add = [&](const Bytes& bytes) { file.insert(file.end(), bytes.begin(), bytes.end()); };
  add(page(2, 0, first, 0, lacingOf(30), identification(2, 44100)));
  add(page(2, 0, second, 0, lacingOf(30), identification(1, 22050)));
  for (const std::uint32_t serial : {first, second}) {
    Bytes headers = commentHeader("v", {"TITLE=not shown"});
    const Bytes setup = setupHeader();
    std::vector<unsigned char> lacing = lacingOf(headers.size());
    const std::vector<unsigned char> setupLacing = lacingOf(setup.size());
    lacing.insert(lacing.end(), setupLacing.begin(), setupLacing.end());
    headers.insert(headers.end(), setup.begin(), setup.end());
    // The comment and setup headers of a stream share one page, number 1, so the audio pages below
    // start at number 2.
    add(page(0, 0, serial, 1, lacing, headers));
  }
  for (int i = 1; i <= 3; ++i) {
    add(page(i == 3 ? 4 : 0, 44100LL * i, first, 1 + i, lacingOf(500), Bytes(500, static_cast<unsigned char>(i))));
    // The second stream ends at 22050 * 5 * 3 = 330750. Taking the last page of the file without
    // checking its serial number would give 330750 / 44100 = 7.5 seconds instead of 3.
    add(page(i == 3 ? 4 : 0, 22050LL * 5 * i, second, 1 + i, lacingOf(300), Bytes(300, static_cast<unsigned char>(i))));
  }
  const TOggVorbis ogg = readBack(file);
  EXPECT_EQ(ogg.SampleRate(), 44100);
  EXPECT_EQ(ogg.Samples(), 3 * 44100);
  EXPECT_DOUBLE_EQ(ogg.Duration(), 3.0);
  EXPECT_TRUE(ogg.IsValid());
  EXPECT_EQ(ogg.Title, "");  // the page behind the first holds the other stream's identification

  // Not written: the file stays as it was.
  Written written(file);
  TOggVorbis saver;
  saver.Title = "New";
  EXPECT_FALSE(saver.SaveTag(written.path));
  EXPECT_EQ(readBytes(written.path), file);
}

TEST(OggVorbisReader, MissingCommentHeaderStillReads) {
  StreamLayout layout;
  layout.comment = setupHeader(40);  // some other packet where the comment header belongs
  const TOggVorbis ogg = readBack(vorbisFile(layout));
  // The comments are optional for reading: without them the texts stay empty, and validity rests
  // on the stream figures.
  EXPECT_EQ(ogg.Vendor, "");
  EXPECT_TRUE(ogg.IsValid());
  // Just the identification page, shorter than the last-page search reaches.
  const auto pages = pagesOf(vorbisFile(StreamLayout{}));
  const TOggVorbis alone = readBack(pages[0].bytes);
  EXPECT_EQ(alone.Samples(), 0);
  EXPECT_EQ(alone.Channels(), 2);
}

TEST(OggVorbisReader, AFileThatCannotBeOpenedRaisesTheOpenError) {
  TempFolder folder;
  TOggVorbis ogg;
  try {
    ogg.ReadFile(folder.file("missing.ogg"));
    // Reached only if ReadFile returns, since the missing file must raise and not merely give
    // false.
    FAIL() << "no error raised";
  } catch (const VelmoraError& error) {
    EXPECT_NE(std::string(error.what()).find(folder.file("missing.ogg")), std::string::npos) << error.what();
  }
  // A file that is there but cannot be opened raises too.
  writeBytes(folder.file("there.ogg"), vorbisFile(StreamLayout{}));
  // Makes a file operation fail on purpose. EXPECT_THROW does not leave the test, so disarm runs
  // in any case and the next part works with files again.
  filefaults::failAtStep(1);
  EXPECT_THROW(ogg.ReadFile(folder.file("there.ogg")), VelmoraError);
  filefaults::disarm();
  // A file of 2 GiB or more reads like any other.
  const std::string big = folder.file("big.ogg");
  writeBytes(big, vorbisFile(StreamLayout{}));
  // 2^31 is the first size that no longer fits a signed 32-bit number. The file is extended
  // without its content being written.
  std::filesystem::resize_file(big, 1ull << 31);  // sparse
  EXPECT_TRUE(ogg.ReadFile(big));
  EXPECT_EQ(ogg.FileSize(), std::int64_t{1} << 31);
}

TEST(OggVorbisReader, EncodedFilesReadAsWritten) {
  struct Expect {
    const char* name;
    const char* title;
    const char* artist;
    const char* album;
    int track;
    const char* vendorStart;
  };
  const Expect cases[] = {{"oggenc.ogg", "Title", "Artist", "Album", 3, "Xiph.Org libVorbis"},
                          {"oggenc-untagged.ogg", "", "", "", 0, "Xiph.Org libVorbis"},
                          {"ffmpeg.ogg", "Title", "Artist", "", 0, "Lavf"}};
  for (const Expect& c : cases) {
    const std::string path = encodedFile(c.name);
    // The first missing file ends the whole test as skipped, not just its row.
    if (path.empty()) GTEST_SKIP() << "oggenc or ffmpeg is not installed";
    TOggVorbis ogg;
    ASSERT_TRUE(ogg.ReadFile(path)) << c.name;
    EXPECT_TRUE(ogg.IsValid()) << c.name;
    EXPECT_EQ(ogg.Title, c.title) << c.name;
    EXPECT_EQ(ogg.Artist, c.artist) << c.name;
    EXPECT_EQ(ogg.Album, c.album) << c.name;
    EXPECT_EQ(ogg.Track, c.track) << c.name;
    // Compares the start of the vendor only, as the encoder's version follows.
    EXPECT_EQ(ogg.Vendor.rfind(c.vendorStart, 0), 0u) << c.name << ": " << ogg.Vendor;
    EXPECT_EQ(ogg.SampleRate(), 44100) << c.name;
    EXPECT_NEAR(ogg.Duration(), 1.0, 0.01) << c.name;
  }
}

TEST(OggVorbisReader, EveryPeerCorpusOggFileReadsWithoutHarm) {
  const std::string corpus = PEER_FILE("");
  DIR* directory = ::opendir(corpus.c_str());
  ASSERT_NE(directory, nullptr);
  int seen = 0;
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    // The length check comes first because size() - 4 would wrap around for shorter names, such as
    // the entries "." and "..", and substr would throw.
    if (name.size() < 4 || (name.substr(name.size() - 4) != ".ogg" && name.substr(name.size() - 4) != ".oga")) continue;
    TOggVorbis ogg;
    // The results are not looked at: the reader just has to get through each file without a crash
    // or an error raised.
    ogg.ReadFile(corpus + name);
    ogg.IsValid();
    ++seen;
  }
  ::closedir(directory);
  // Keeps the test from passing on a folder in which hardly any Ogg files were found.
  EXPECT_GE(seen, 7);

  struct Expect {
    const char* name;
    bool read;
    bool valid;
    const char* title;
    const char* vendor;
  };
  const Expect cases[] = {{"empty.ogg", true, true, "", "Xiph.Org libVorbis I 20050304"},
                          {"lowercase-fields.ogg", true, true, "TEST TITLE", "Xiph.Org libVorbis I 20050304"},
                          {"test.ogg", true, true, "", "Xiph.Org libVorbis I 20050304"},
                          {"empty_flac.oga", false, false, "", ""},
                          {"multiplex.ogg", false, false, "", ""},
                          {"segfault.oga", false, false, "", ""}};
  for (const Expect& c : cases) {
    TOggVorbis ogg;
    // In these files a failed read goes together with an invalid object and empty texts.
    EXPECT_EQ(ogg.ReadFile(corpus + c.name), c.read) << c.name;
    EXPECT_EQ(ogg.IsValid(), c.valid) << c.name;
    EXPECT_EQ(ogg.Title, c.title) << c.name;
    EXPECT_EQ(ogg.Vendor, c.vendor) << c.name;
  }
  TOggVorbis ogg;
  ogg.ReadFile(corpus + "lowercase-fields.ogg");
  // The names in this file are in lower case, so these texts depend on matching them in any case.
  EXPECT_EQ(ogg.Artist, "TEST ARTIST");
  EXPECT_NEAR(ogg.Duration(), 3.684, 0.001);
}
