/*
 * Tests how TMonkey reads stream headers and what it derives from them, first on files built byte
 * by byte, then on encoded files and a corpus, with ffprobe to compare durations where it is
 * installed. The builders turn a StreamHeader into one of two header layouts, and the tests change
 * single fields of its defaults to reach each case. One test goes through the dispatcher and the
 * list entry instead of calling the reader directly.
 */
#include "panelsave.h"
#include "analysis/apeinfo.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

#include "encodedfiles.h"
#include "core/dispatch.h"
#include "core/listing.h"

namespace {

// The defaults describe 99 full frames and a last one of 1000 blocks: 99 * 73728 + 1000 = 7300072
// samples, a total that recurs in the tests.
struct StreamHeader {
  std::uint16_t version = 3990;
  std::uint32_t descriptorSize = 52;
  std::uint32_t headerSize = 24;
  std::uint16_t level = 2000;
  std::uint16_t flags = 0;
  std::uint32_t blocksPerFrame = 73728;
  std::uint32_t finalFrameBlocks = 1000;
  std::uint32_t totalFrames = 100;
  std::uint16_t bits = 16;
  std::uint16_t channels = 2;
  std::uint32_t sampleRate = 44100;
};

// Descriptor and header of version 3980 on: the header starts descriptorSize bytes in and is
// headerSize bytes long; bytes the builder does not fill hold 0xEE so a misplaced read shows.
Bytes currentLayout(const StreamHeader& h) {
  Bytes out = toBytes("MAC ");
  appendLittleEndian(out, h.version, 2);
  appendLittleEndian(out, 0, 2);
  appendLittleEndian(out, h.descriptorSize, 4);
  appendLittleEndian(out, h.headerSize, 4);
  // The 16 bytes written so far are filled up to 52, whatever descriptorSize says.
  out.resize(52, 0xEE);
  Bytes header;
  appendLittleEndian(header, h.level, 2);
  appendLittleEndian(header, h.flags, 2);
  appendLittleEndian(header, h.blocksPerFrame, 4);
  appendLittleEndian(header, h.finalFrameBlocks, 4);
  appendLittleEndian(header, h.totalFrames, 4);
  appendLittleEndian(header, h.bits, 2);
  appendLittleEndian(header, h.channels, 2);
  appendLittleEndian(header, h.sampleRate, 4);
  // The fields take 24 bytes. A headerSize of 20 cuts off the sample rate, and 40 adds 16 filler
  // bytes.
  header.resize(h.headerSize, 0xEE);
  // Grows the file where the header would end past it. With descriptorSize 60 it reaches 84 bytes,
  // with filler at 52 to 59; with 44 it reaches 68, and the header overwrites the last eight bytes
  // of the descriptor.
  out.resize(std::max<std::size_t>(out.size(), h.descriptorSize + header.size()), 0xEE);
  std::copy(header.begin(), header.end(), out.begin() + h.descriptorSize);
  out.resize(out.size() + 64, 0x55);  // some audio
  return out;
}

// The 36-byte header of older versions.
Bytes oldLayout(const StreamHeader& h) {
  // This layout has no place for blocksPerFrame and bits, so those two fields have no effect here;
  // the expected figures follow from version, level and flags.
  Bytes out = toBytes("MAC ");
  appendLittleEndian(out, h.version, 2);
  appendLittleEndian(out, h.level, 2);
  appendLittleEndian(out, h.flags, 2);
  appendLittleEndian(out, h.channels, 2);
  appendLittleEndian(out, h.sampleRate, 4);
  appendLittleEndian(out, 0xEEEEEEEEEEEEEEEEull, 8);
  appendLittleEndian(out, h.totalFrames, 4);
  appendLittleEndian(out, h.finalFrameBlocks, 4);
  appendLittleEndian(out, 0xEEEEEEEE, 4);
  return out;
}

Bytes id3v2Tag(std::size_t bodySize) {
  Bytes out = toBytes("ID3");
  out.insert(out.end(), {3, 0, 0});
  // The size is stored seven bits to a byte, highest first: 300 = 2 * 128 + 44 gives 0, 0, 2, 44.
  // It leaves out the ten header bytes, so the whole tag is 310 bytes long.
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<unsigned char>((bodySize >> shift) & 0x7F));
  out.resize(out.size() + bodySize, 0);
  return out;
}

Bytes join(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

}  // namespace

TEST(Monkey, HeaderLayoutsAndDerivedFigures) {
  struct Case {
    const char* name;
    Bytes file;
    std::uint64_t totalSamples;
    std::int32_t bits;
    bool valid;
  };
  StreamHeader h;
  auto with = [](auto change) {
    StreamHeader copy;
    change(copy);
    return copy;
  };
  // A total is (frames - 1) * blocks per frame + blocks of the last frame, and 0 without frames.
  // In the older layout a frame is expected to have 294912 blocks for 3950 and 3970, 73728 for
  // 3900 and for 3850 at level 4000, and 9216 for 3850 at level 2000 and for 3790. So 3970 with
  // ten frames gives 9 * 294912 + 5000 = 2659208. Flag 0x0001 alone means 8 bits; with 0x0008
  // beside it, 24 are expected.
  const Case cases[] = {
      {"3990", currentLayout(h), 7300072, 16, true},
      {"3970 older layout",
       oldLayout(with([](StreamHeader& s) { s.version = 3970, s.totalFrames = 10, s.finalFrameBlocks = 5000; })),
       2659208, 16, true},
      {"3950", oldLayout(with([](StreamHeader& s) { s.version = 3950, s.totalFrames = 2, s.finalFrameBlocks = 1; })),
       294913, 16, true},
      {"3900", oldLayout(with([](StreamHeader& s) { s.version = 3900, s.totalFrames = 2, s.finalFrameBlocks = 1; })),
       73729, 16, true},
      {"3850 level 4000",
       oldLayout(with([](StreamHeader& s) { s.version = 3850, s.level = 4000, s.totalFrames = 2, s.finalFrameBlocks = 1; })),
       73729, 16, true},
      {"3850 level 2000",
       oldLayout(with([](StreamHeader& s) { s.version = 3850, s.level = 2000, s.totalFrames = 2, s.finalFrameBlocks = 1; })),
       9217, 16, true},
      {"3790 level 4000",
       oldLayout(with([](StreamHeader& s) { s.version = 3790, s.level = 4000, s.totalFrames = 2, s.finalFrameBlocks = 1; })),
       9217, 16, true},
      {"flags 0x0009", oldLayout(with([](StreamHeader& s) { s.version = 3970, s.flags = 0x0009; })), 29197288, 24, true},
      {"flags 0x0001", oldLayout(with([](StreamHeader& s) { s.version = 3970, s.flags = 0x0001; })), 29197288, 8, true},
      {"no frames", currentLayout(with([](StreamHeader& s) { s.totalFrames = 0; })), 0, 16, false},
      {"no frames, older layout", oldLayout(with([](StreamHeader& s) { s.version = 3970, s.totalFrames = 0; })), 0, 16, false},
      {"descriptor 60", currentLayout(with([](StreamHeader& s) { s.descriptorSize = 60; })), 7300072, 16, true},
      {"descriptor 44", currentLayout(with([](StreamHeader& s) { s.descriptorSize = 44; })), 7300072, 16, true},
      {"header 20", currentLayout(with([](StreamHeader& s) { s.headerSize = 20; })), 7300072, 16, false},
      {"header 40", currentLayout(with([](StreamHeader& s) { s.headerSize = 40; })), 7300072, 16, true},
      {"largest figures",
       currentLayout(with([](StreamHeader& s) {
         // The total is 4294967295 squared, which still fits in 64 bits; a product taken in 32
         // bits would wrap and fail here.
         s.totalFrames = s.blocksPerFrame = s.finalFrameBlocks = 0xFFFFFFFFu;
       })),
       0xFFFFFFFEull * 0xFFFFFFFFull + 0xFFFFFFFFull, 16, true},
      {"behind an ID3v2 tag", join(id3v2Tag(300), currentLayout(h)), 7300072, 16, true},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file("song.ape");
    writeBytes(path, c.file);
    TMonkey monkey;
    EXPECT_EQ(monkey.ReadFile(path), c.valid);
    EXPECT_EQ(monkey.IsValid(), c.valid);
    EXPECT_EQ(monkey.TotalSamples(), c.totalSamples);
    EXPECT_EQ(monkey.BitsPerSample(), c.bits);
    EXPECT_EQ(monkey.Channels(), 2);
    // A 20-byte header ends before the sample rate, which then reads as 0, and the duration must
    // be 0 rather than a division by zero. Samples, bits and channels are still expected.
    const bool rateRead = std::string(c.name) != "header 20";
    EXPECT_EQ(monkey.SampleRate(), rateRead ? 44100 : 0);
    EXPECT_DOUBLE_EQ(monkey.Duration(), rateRead ? static_cast<double>(c.totalSamples) / 44100 : 0);
  }
}

TEST(Monkey, FieldsOfTheCurrentLayout) {
  TempFolder folder;
  const std::string path = folder.file("song.ape");
  StreamHeader h;
  // Each of these differs from its default, so a getter that returns a fixed figure would show.
  h.level = 5000, h.flags = 0x0020, h.channels = 1, h.sampleRate = 48000, h.bits = 24;
  writeBytes(path, currentLayout(h));
  TMonkey monkey;
  ASSERT_TRUE(monkey.ReadFile(path));
  EXPECT_EQ(monkey.FormatVersion(), 3990);
  EXPECT_EQ(monkey.CompressionLevel(), 5000);
  EXPECT_EQ(monkey.FormatFlags(), 0x0020);
  EXPECT_EQ(monkey.Channels(), 1);
  EXPECT_EQ(monkey.SampleRate(), 48000);
  EXPECT_EQ(monkey.BitsPerSample(), 24);
  EXPECT_NEAR(monkey.Duration(), 7300072 / 48000.0, 1e-9);

  // 3990 at 44100 Hz: about 165.535 s.
  writeBytes(path, currentLayout(StreamHeader{}));
  // The same object reads a second file, so a sample rate left over from the first would show in
  // the duration.
  ASSERT_TRUE(monkey.ReadFile(path));
  EXPECT_NEAR(monkey.Duration(), 165.535, 0.001);
}

TEST(Monkey, FilesThatAreNotMonkeysAudio) {
  const Bytes good = currentLayout(StreamHeader{});
  Bytes lowerCase = good;
  lowerCase[0] = 'm';
  Bytes cutDescriptor(good.begin(), good.begin() + 40);
  Bytes cutOldHeader = oldLayout(StreamHeader{3970});
  // Thirty of the 36 bytes: the cut falls inside finalFrameBlocks, which lies at bytes 28 to 31.
  cutOldHeader.resize(30);
  Bytes farHeader = good;  // a descriptor length that leads past any file
  // Bytes 8 to 11 hold descriptorSize, which becomes 0xF0F0F0F0, about four billion.
  std::fill(farHeader.begin() + 8, farHeader.begin() + 12, 0xF0);
  // An ID3v2 tag may stand before the signature, but sixteen zero bytes may not.
  Bytes behindJunk = join(Bytes(16, 0), good);
  const Bytes cases[] = {{}, toBytes("MAC"), lowerCase, cutDescriptor, cutOldHeader, behindJunk,
                         farHeader};
  TempFolder folder;
  const std::string path = folder.file("song.ape");
  for (const Bytes& bytes : cases) {
    writeBytes(path, bytes);
    TMonkey monkey;
    EXPECT_FALSE(monkey.ReadFile(path)) << bytes.size();
    EXPECT_EQ(monkey.Duration(), 0);
    EXPECT_EQ(monkey.TotalSamples(), 0u);
  }
  TMonkey monkey;
  writeBytes(path, good);
  ASSERT_TRUE(monkey.ReadFile(path));
  // A failed read leaves nothing of the file before it.
  EXPECT_FALSE(monkey.ReadFile(folder.file("missing.ape")));
  EXPECT_EQ(monkey.Duration(), 0);
  EXPECT_FALSE(monkey.IsValid());
  EXPECT_FALSE(monkey.ReadFile(folder.path()));
}

TEST(Monkey, ListEntryGivesPlayTimeAndTagNames) {
  TempFolder folder;
  // The upper-case extension checks that rowFor() finds the row in spite of the case.
  const std::string path = folder.file("song.APE");
  Bytes file = currentLayout(StreamHeader{});
  file.resize(200, 0);
  writeBytes(path, file);
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor(path);
  ASSERT_NE(row, nullptr);
  audiotag texts;
  texts.Title = "Song";
  texts.Artist = "Band";
  ASSERT_TRUE(savePanelTexts(path, texts));
  config settings;
  ListEntry entry;
  // A fresh config does not list this type, so even a good file is refused until the flag is set.
  EXPECT_EQ(takeListEntry(dispatch, settings, path, entry).status, RowResult::Status::notThisFormat);
  settings.fileTypes["ape"] = true;
  ASSERT_TRUE(takeListEntry(dispatch, settings, path, entry));
  EXPECT_NEAR(entry.duration, 165.535, 0.001);
  EXPECT_EQ(entry.title, "Song");
  EXPECT_EQ(entry.artist, "Band");

  // Neither stream nor tag: nothing but an empty entry.
  writeBytes(path, Bytes(300, 0x11));
  ListEntry empty;
  ASSERT_TRUE(takeListEntry(dispatch, settings, path, empty));
  EXPECT_EQ(empty.duration, 0);
  EXPECT_EQ(empty.title, "");
}

TEST(Monkey, EncodedFilesMatchFfprobe) {
  for (const char* name : {"tone.ape", "tone-tagged.ape"}) {
    const std::string path = encodedFile(name);
    TMonkey monkey;
    ASSERT_TRUE(monkey.ReadFile(path)) << name;
    EXPECT_EQ(monkey.SampleRate(), 44100) << name;
    EXPECT_EQ(monkey.Channels(), 2) << name;
    EXPECT_EQ(monkey.BitsPerSample(), 16) << name;
    // 22050 samples at 44100 Hz are exactly 0.5 s, so these figures are checked without ffprobe
    // too.
    EXPECT_EQ(monkey.TotalSamples(), 22050u) << name;
    EXPECT_DOUBLE_EQ(monkey.Duration(), 0.5) << name;
    if (!haveProgram("ffprobe")) continue;
    std::string output;
    // The options reduce the output to the bare number of seconds, which strtod() can take as it
    // is.
    ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=noprint_wrappers=1:nokey=1", path},
                         &output),
              0);
    EXPECT_NEAR(monkey.Duration(), std::strtod(output.c_str(), nullptr), 1e-5) << name;
  }
}

TEST(Monkey, PeerCorpusFilesMatchFfprobe) {
  // Without ffprobe the loop still checks validity, and the test is marked skipped at its end,
  // when those checks have run.
  const bool ffprobe = haveProgram("ffprobe");
  // ffprobe refuses the two broken files; they must only read without harm.
  struct Case {
    const char* name;
    bool valid;
    bool probe;
  } cases[] = {{"mac-399.ape", true, true},     {"mac-399-tagged.ape", true, true},
               {"mac-399-id3v2.ape", true, true}, {"mac-396.ape", true, true},
               {"mac-390-hdr.ape", true, true},   {"longloop.ape", false, false},
               {"zerodiv.ape", false, false}};
  for (const Case& c : cases) {
    const std::string path = PEER_FILE(c.name);
    TMonkey monkey;
    EXPECT_EQ(monkey.ReadFile(path), c.valid) << c.name;
    if (!c.valid) {
      EXPECT_EQ(monkey.Duration(), 0) << c.name;
    }
    std::string output;
    if (!ffprobe || !c.probe) continue;
    ASSERT_EQ(runProgram({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                          "default=noprint_wrappers=1:nokey=1", path},
                         &output),
              0);
    EXPECT_NEAR(monkey.Duration(), std::strtod(output.c_str(), nullptr), 1e-5) << c.name;
  }
  if (!ffprobe) GTEST_SKIP() << "ffprobe not installed: durations not compared";
}
