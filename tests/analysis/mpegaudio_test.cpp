/*
 * Builds small MPEG files byte by byte and checks what the analysis makes of them: the fields of a
 * frame header, where the first frame is found, which source the play time comes from, and what is
 * left after a failure. The header tests call the decoding functions directly; the others mostly
 * go through analyse(), which writes the bytes to a temporary file and returns the object that
 * read it. Expected figures are worked out from the layout of the built file, so a change to the
 * builders or to a junk length changes them too. The last two tests keep one object over several
 * reads, because each read has to replace the state of the one before.
 */
#include "analysis/mpegaudio.h"

#include <gtest/gtest.h>

#include "mpegframes.h"
#include "platform/files.h"

namespace {

// Keeps the return value of ReadFile beside the object, since a file without frames is read
// successfully and yet has no first frame. It is handed out by pointer, so the analysis object
// need not be copied or moved.
struct Analysed {
  bool read;
  TMPEGaudio mpeg;
};

// Writes the bytes to a file and analyses it.
std::unique_ptr<Analysed> analyse(const Bytes& bytes) {
  TempFolder folder;
  writeBytes(folder.file("a.mp3"), bytes);
  auto result = std::make_unique<Analysed>();
  result->read = result->mpeg.ReadFile(folder.file("a.mp3"));
  return result;
}

// Zero bytes hold no sync pattern, so the filling adds to the file size, and with it to a play
// time taken from the bit rate, but not to the frames. A size below the current one would cut the
// bytes.
Bytes padTo(Bytes bytes, std::size_t size) {
  bytes.resize(size, 0);
  return bytes;
}

// A frame of this layout has 144 * 128000 / 44100 = 417.96, cut to 417 bytes. That is the length
// the tests pass along with it.
const FrameLayout cbr128;  // MPEG-1 Layer III, 128 kbit/s, 44100 Hz, joint stereo

}  // namespace

TEST(MpegFrameHeader, FrameLengthBitRateAndSampleRate) {
  // Layers II and III of MPEG-1 take 144 * bit rate / sample rate bytes, Layer III of MPEG-2 and
  // 2.5 only 72, as its frames hold half the samples: 72 * 64000 / 22050 = 208.98 gives 208. The
  // fraction is cut before padding is added. Padding is one byte, but a slot of four in Layer I,
  // hence 448 and 452.
  struct Case {
    const char* name;
    FrameLayout layout;
    int length, kbits, hertz;
  } cases[] = {
      {"MPEG-1 L3 128k 44.1k", {Mpeg1, Layer3, 9, 0, false}, 417, 128, 44100},
      {"MPEG-1 L3 128k 44.1k padded", {Mpeg1, Layer3, 9, 0, true}, 418, 128, 44100},
      {"MPEG-1 L3 320k 48k", {Mpeg1, Layer3, 14, 1, false}, 960, 320, 48000},
      {"MPEG-1 L3 32k 32k", {Mpeg1, Layer3, 1, 2, false}, 144, 32, 32000},
      {"MPEG-1 L2 384k 32k padded (longest)", {Mpeg1, Layer2, 14, 2, true}, 1729, 384, 32000},
      {"MPEG-1 L2 48k 44.1k", {Mpeg1, Layer2, 2, 0, false}, 156, 48, 44100},
      {"MPEG-1 L1 448k 48k", {Mpeg1, Layer1, 14, 1, false}, 448, 448, 48000},
      {"MPEG-1 L1 448k 48k padded", {Mpeg1, Layer1, 14, 1, true}, 452, 448, 48000},
      // Layer I counts 4-byte slots: 12 * 384000 / 44100 = 104.49 slots -> 416 bytes.
      {"MPEG-1 L1 384k 44.1k", {Mpeg1, Layer1, 12, 0, false}, 416, 384, 44100},
      {"MPEG-2 L3 64k 22.05k", {Mpeg2, Layer3, 8, 0, false}, 208, 64, 22050},
      {"MPEG-2 L3 8k 24k (shortest)", {Mpeg2, Layer3, 1, 1, false}, 24, 8, 24000},
      {"MPEG-2 L2 160k 16k", {Mpeg2, Layer2, 14, 2, false}, 1440, 160, 16000},
      {"MPEG-2 L1 256k 22.05k", {Mpeg2, Layer1, 14, 0, false}, 556, 256, 22050},
      {"MPEG-2.5 L3 160k 8k", {Mpeg25, Layer3, 14, 2, false}, 1440, 160, 8000},
      {"MPEG-2.5 L3 32k 11.025k padded", {Mpeg25, Layer3, 4, 0, true}, 209, 32, 11025},
  };
  for (const auto& c : cases) {
    const Bytes header = frameHeader(c.layout);
    ASSERT_TRUE(isMpegFrameHeader(header.data())) << c.name;
    const MpegFrameInfo frame = decodeMpegFrameHeader(header.data());
    EXPECT_EQ(mpegFrameLength(frame), c.length) << c.name;
    EXPECT_EQ(mpegBitRate(frame), c.kbits) << c.name;
    EXPECT_EQ(mpegSampleRate(frame), c.hertz) << c.name;
  }
}

TEST(MpegFrameHeader, DecodesEveryField) {
  // The second byte, 0xFA, is 111 11 01 0: sync, version 3, layer 1 and a cleared protection bit,
  // which means that a CRC is there. 0x93 is 1001 00 1 1, and 0x6D is 01 10 1 1 01, which gives
  // mode 1, extension 2, both flags and emphasis 1.
  const Bytes header = {0xFF, 0xFA, 0x93, 0x6D};  // MPEG-1 L3, CRC, 128k, 44.1k, padding, private
  ASSERT_TRUE(isMpegFrameHeader(header.data()));
  const MpegFrameInfo f = decodeMpegFrameHeader(header.data());
  EXPECT_EQ(f.VersionIndex, 3);
  EXPECT_EQ(f.LayerIndex, 1);
  EXPECT_TRUE(f.CrcProtected);
  EXPECT_EQ(f.BitRateIndex, 9);
  EXPECT_EQ(f.SampleRateIndex, 0);
  EXPECT_TRUE(f.PaddingBit);
  EXPECT_TRUE(f.PrivateBit);
  EXPECT_EQ(f.ChannelMode, 1);
  EXPECT_EQ(f.ModeExtension, 2);
  EXPECT_TRUE(f.Copyrighted);
  EXPECT_TRUE(f.Original);
  EXPECT_EQ(f.Emphasis, 1);
  EXPECT_EQ((f.HeaderBytes), (std::array<std::uint8_t, 4>{0xFF, 0xFA, 0x93, 0x6D}));
}

TEST(MpegFrameHeader, ValidityRule) {
  // Each row after the first changes one field of the plain header, so a wrong answer points to
  // the rule concerned. 0xEB, for example, differs from 0xFB in a single bit, which turns version
  // 3 into the reserved 1.
  struct Case {
    const char* name;
    Bytes header;
    bool valid;
  } cases[] = {
      {"plain", {0xFF, 0xFB, 0x90, 0x40}, true},
      {"no first sync byte", {0xFE, 0xFB, 0x90, 0x40}, false},
      {"sync bits short", {0xFF, 0xDB, 0x90, 0x40}, false},
      {"reserved version", {0xFF, 0xEB, 0x90, 0x40}, false},
      {"reserved layer", {0xFF, 0xF9, 0x90, 0x40}, false},
      {"free format", {0xFF, 0xFB, 0x00, 0x40}, false},
      {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x40}, false},
      {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x40}, false},
      {"emphasis 2", {0xFF, 0xFB, 0x90, 0x42}, false},
      {"emphasis 3", {0xFF, 0xFB, 0x90, 0x43}, true},
      {"MPEG-2.5", {0xFF, 0xE3, 0x90, 0x40}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(isMpegFrameHeader(c.header.data()), c.valid) << c.name;
}

TEST(MpegAudio, ConstantBitRateDurationFromTheAudioBytes) {
  // Three frames are enough for the search, which wants a frame and its successor. The play time
  // then counts the remaining bytes as audio without looking for frames in them.
  const Bytes stream = frames(cbr128, 417, 3);
  {
    const auto a = analyse(padTo(stream, 1'000'000));
    ASSERT_TRUE(a->read);
    ASSERT_TRUE(a->mpeg.FirstFrame().Present);
    EXPECT_EQ(a->mpeg.FirstFrame().Offset, 0);
    EXPECT_EQ(a->mpeg.FirstFrame().FrameLength, 417);
    EXPECT_TRUE(a->mpeg.FirstFrame().SideInfoEmpty);
    EXPECT_FALSE(a->mpeg.VBRHeader().Present);
    EXPECT_EQ(a->mpeg.FileSize(), 1'000'000);
    // 1,000,000 bytes * 8 / 128,000 bits per second.
    EXPECT_DOUBLE_EQ(a->mpeg.Duration(), 62.5);
  }
  {
    // Both tags are taken off the file size: 1,000,000 - 4096 - 128 leaves 995,776 bytes, at
    // 16,000 a second 62.236 s.
    Bytes file = emptyId3v2(4096);
    append(file, padTo(stream, 1'000'000 - 4096 - 128));
    append(file, id3v1());
    const auto a = analyse(file);
    ASSERT_TRUE(a->mpeg.FirstFrame().Present);
    EXPECT_EQ(a->mpeg.ID3v2Tag().TagSize(), 4096);
    EXPECT_TRUE(a->mpeg.ID3v1Tag().Exists());
    EXPECT_DOUBLE_EQ(a->mpeg.Duration(), (1'000'000.0 - 4096 - 128) / 128 / 1000 * 8);
  }
  {
    // Junk in front of the first frame is not audio.
    Bytes file(300, 0x11);
    append(file, padTo(stream, 64'000 - 300));
    const auto a = analyse(file);
    EXPECT_EQ(a->mpeg.FirstFrame().Offset, 300);
    EXPECT_DOUBLE_EQ(a->mpeg.Duration(), (64'000.0 - 300) / 128 / 1000 * 8);
  }
}

TEST(MpegAudio, VbrHeadersGiveTheDurationFromTheFrameCount) {
  const FrameLayout monoFrame{Mpeg1, Layer3, 9, 0, false, Mono};
  const FrameLayout mpeg2Stereo{Mpeg2, Layer3, 8, 0, false, Stereo};
  const FrameLayout mpeg2Mono{Mpeg2, Layer3, 8, 0, false, Mono};
  // The common encoder's 8 kbit/s stream at 8 kHz, behind an "Info" frame at 24 kbit/s that is
  // large enough for the header.
  const FrameLayout stream8k{Mpeg25, Layer3, 1, 2, false, Mono};
  // The quality byte lies 119 bytes into the header, at 13 + 119 = 132 in the frame. A frame of
  // the stream has only 72 * 8000 / 8000 = 72 bytes, while one at 24 kbit/s has 216.
  const FrameLayout info24k{Mpeg25, Layer3, 3, 2, false, Mono};
  struct Case {
    const char* name;
    // The frame with the header goes first, and four plain frames of layout and length follow it.
    // Their lengths must fit the headers, or the first frame would lack the successor that
    // confirms it.
    Bytes first;
    FrameLayout layout;
    int length;
    bool vbr;
    // Frame count times samples per frame over sample rate. Zero stands for a play time from the
    // file size and the bit rate. The product in the last row, 2,000,000 * 1152 = 2,304,000,000,
    // is more than a signed 32-bit integer holds.
    double duration;
  } cases[] = {
      {"Xing, MPEG-1 stereo at 36", xingFrame(cbr128, 417, 36, 1000, 400'000, 57), cbr128, 417, true,
       1000 * 1152 / 44100.0},
      {"Xing, MPEG-1 mono at 21", xingFrame(monoFrame, 417, 21, 1000, 400'000, 57), monoFrame, 417, true,
       1000 * 1152 / 44100.0},
      {"Xing, MPEG-2 stereo at 21", xingFrame(mpeg2Stereo, 208, 21, 500, 100'000, 57), mpeg2Stereo, 208,
       true, 500 * 576 / 22050.0},
      {"Xing, MPEG-2 mono at 13", xingFrame(mpeg2Mono, 208, 13, 500, 100'000, 57), mpeg2Mono, 208, true,
       500 * 576 / 22050.0},
      {"Info, MPEG-2.5 mono at 13, first frame faster than the stream",
       xingFrame(info24k, 216, 13, 50'000, 3'600'000, 0, "Info"), stream8k, 72, true, 50'000 * 576 / 8000.0},
      {"Info, MPEG-1 stereo at 36", xingFrame(cbr128, 417, 36, 1000, 417'000, 0, "Info"), cbr128, 417, true,
       1000 * 1152 / 44100.0},
      {"VBRI at 36", vbriFrame(cbr128, 417, 36, 2000, 400'000, 75), cbr128, 417, true,
       2000 * 1152 / 44100.0},
      // Looked for at the one place the channel mode gives, nowhere else.
      {"VBRI 36 behind a mono frame", vbriFrame(monoFrame, 417, 36, 2000, 400'000, 75), monoFrame, 417,
       false, 0},
      {"Xing 21 behind a stereo frame", xingFrame(cbr128, 417, 21, 1000, 400'000, 57), cbr128, 417,
       false, 0},
      // A zero count falls back to the bit rate.
      {"Xing without frames", xingFrame(cbr128, 417, 36, 0, 0, 0), cbr128, 417, true, 0},
      // The product of a long recording's count does not overflow (about 14.5 hours).
      {"Xing, 2 000 000 frames", xingFrame(cbr128, 417, 36, 2'000'000, 400'000, 0), cbr128, 417, true,
       2e6 * 1152 / 44100.0},
  };
  for (const auto& c : cases) {
    Bytes file = c.first;
    append(file, frames(c.layout, c.length, 4));
    file = padTo(file, 100'000);
    const auto a = analyse(file);
    ASSERT_TRUE(a->mpeg.FirstFrame().Present) << c.name;
    EXPECT_EQ(a->mpeg.VBRHeader().Present, c.vbr) << c.name;
    // The fallback rows have a first frame of 128 kbit/s, so the 100,000 bytes last 6.25 s. The
    // size does not matter to the rows with a frame count.
    const double cbrDuration = 100'000.0 / mpegBitRate(a->mpeg.FirstFrame()) / 1000 * 8;
    EXPECT_NEAR(a->mpeg.Duration(), c.duration > 0 ? c.duration : cbrDuration, 1e-9) << c.name;
  }
}

TEST(MpegAudio, VbrHeaderFieldsAtTheirFixedPlaces) {
  // Count, bytes and quality have different values, and they differ again in each of the three
  // files, so mixed-up fields are noticed.
  Bytes file = xingFrame(cbr128, 417, 36, 1234, 567'890, 58);
  append(file, frames(cbr128, 417, 3));
  auto a = analyse(file);
  EXPECT_EQ((a->mpeg.VBRHeader().Signature), (std::array<char, 4>{'X', 'i', 'n', 'g'}));
  EXPECT_EQ(a->mpeg.VBRHeader().FrameCount, 1234);
  EXPECT_EQ(a->mpeg.VBRHeader().ByteCount, 567'890);
  EXPECT_EQ(a->mpeg.VBRHeader().Quality, 58);
  // The Xing header at 36 starts right behind the 4 header bytes and the 32 bytes of side
  // information, which the builder leaves zero.
  EXPECT_TRUE(a->mpeg.FirstFrame().SideInfoEmpty);

  file = vbriFrame(cbr128, 417, 36, 4321, 98'765, 77);
  append(file, frames(cbr128, 417, 3));
  a = analyse(file);
  EXPECT_EQ((a->mpeg.VBRHeader().Signature), (std::array<char, 4>{'V', 'B', 'R', 'I'}));
  EXPECT_EQ(a->mpeg.VBRHeader().FrameCount, 4321);
  EXPECT_EQ(a->mpeg.VBRHeader().ByteCount, 98'765);
  EXPECT_EQ(a->mpeg.VBRHeader().Quality, 77);

  file = xingFrame(cbr128, 417, 36, 2345, 678'901, 59, "Info");
  append(file, frames(cbr128, 417, 3));
  a = analyse(file);
  EXPECT_EQ((a->mpeg.VBRHeader().Signature), (std::array<char, 4>{'I', 'n', 'f', 'o'}));
  EXPECT_EQ(a->mpeg.VBRHeader().FrameCount, 2345);
  EXPECT_EQ(a->mpeg.VBRHeader().ByteCount, 678'901);
  EXPECT_EQ(a->mpeg.VBRHeader().Quality, 59);
}

TEST(MpegAudio, AHeaderCountsOnlyWithItsSuccessorWhereItsLengthSays) {
  // A lone header, then a header whose successor is one byte off, then the stream.
  Bytes file = frameHeader(cbr128);
  // The 4 header bytes and 96 of filling put the next block at 100. The filling holds no 0xFF, so
  // it cannot look like a frame.
  append(file, Bytes(96, 0x20));
  // The header has no padding bit and so stands for 417 bytes, but the block is 418 long. At 100 +
  // 417 = 517 lies its last zero byte, and the next header comes at 518.
  Bytes offByOne = frame(cbr128, 418);
  append(file, offByOne);
  append(file, frames(cbr128, 417, 4));
  const std::int32_t streamStart = 100 + 418;
  const auto a = analyse(padTo(file, 20'000));
  ASSERT_TRUE(a->mpeg.FirstFrame().Present);
  // The 418-byte block is followed by a header 418 bytes on, but as a 417-byte frame it is not.
  EXPECT_EQ(a->mpeg.FirstFrame().Offset, streamStart);
  // The other way round: a header followed by garbage and no successor is never taken.
  Bytes lone = frameHeader(cbr128);
  append(lone, Bytes(5000, 0x20));
  const auto b = analyse(lone);
  // Finding no frame is a result, not a failed read.
  EXPECT_TRUE(b->read);
  EXPECT_FALSE(b->mpeg.FirstFrame().Present);
  EXPECT_EQ(b->mpeg.Duration(), 0);
}

// The window is 3458 bytes, twice the longest frame of 1729, and a frame may start at 1729 at the
// latest. The four header bytes of its successor must lie inside as well: from 1725 they end at
// 1725 + 1729 + 4 = 3458, from 1726 they would end one byte outside.
TEST(MpegAudio, SearchCoversTheFirstHalfOfTheWindowAndNeedsTheSuccessorInside) {
  const FrameLayout longest{Mpeg1, Layer2, 14, 2, true};  // 1729 bytes
  struct Case {
    const char* name;
    int junk;
    FrameLayout layout;
    int length;
    std::size_t fileSize;
    bool found;
  } cases[] = {
      {"frame at the last start", 1729, cbr128, 417, 3457, true},
      {"frame one byte later", 1730, cbr128, 417, 3457, false},
      {"successor ends with the window", 1725, longest, 1729, 3458, true},
      {"successor crosses the window's end", 1726, longest, 1729, 3458, false},
  };
  for (const auto& c : cases) {
    Bytes file(static_cast<std::size_t>(c.junk), 0x20);
    append(file, frames(c.layout, c.length, 2));
    // Cuts or fills to the exact size. In the third row, 1725 + 2 * 1729 = 5183 bytes are cut to
    // 3458, which leaves just the header of the second frame. The first two rows stay a byte short
    // of a full window, so the middle of the file is not searched as well.
    file.resize(c.fileSize, 0x20);
    const auto a = analyse(file);
    EXPECT_EQ(a->mpeg.FirstFrame().Present, c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(a->mpeg.FirstFrame().Offset, c.junk) << c.name;
    }
  }
}

TEST(MpegAudio, MiddleWindowWhenTheStartHoldsNoFrame) {
  // 4000 bytes of junk behind a 1000-byte tag, then frames to the end of a 100 000-byte file.
  Bytes file = emptyId3v2(1000);
  // More junk than a window of 3458 bytes can cover, so the search at the start finds nothing.
  append(file, Bytes(4000, 0x20));
  while (file.size() < 100'000 - 417) append(file, frame(cbr128, 417));
  file = padTo(file, 100'000);
  const auto a = analyse(file);
  ASSERT_TRUE(a->read);
  ASSERT_TRUE(a->mpeg.FirstFrame().Present);
  // The middle window starts at (100000 - 1000) / 2 = 49500; frames start at 5000 + k * 417.
  const std::int32_t windowStart = (100'000 - 1000) / 2;
  // Distance from the window's start to the next frame: (49500 - 5000) % 417 = 298, so 417 - 298 =
  // 119. The outer remainder turns 417 into 0 for a window that starts right on a frame. The
  // offset counts from the window, not from the start of the file.
  const std::int32_t expectedOffset = (417 - (windowStart - 5000) % 417) % 417;
  EXPECT_EQ(a->mpeg.FirstFrame().Offset, expectedOffset);
  // The in-window offset is subtracted as it is.
  EXPECT_DOUBLE_EQ(a->mpeg.Duration(), (100'000.0 - 1000 - expectedOffset) / 128 / 1000 * 8);

  // A first read short of a full window leaves the middle alone, though it would find the frames.
  Bytes shortFile(1800, 0x20);
  // The file has 1800 + 3 * 417 = 3051 bytes, fewer than a window, and its first frame starts
  // behind the last allowed start of 1729.
  append(shortFile, frames(cbr128, 417, 3));
  const auto b = analyse(shortFile);
  EXPECT_FALSE(b->mpeg.FirstFrame().Present);
}

TEST(MpegAudio, NoAudioLeavesEverythingReset) {
  TMPEGaudio reset;
  // None of these values can come from a valid header: version 1, sample rate 3 and emphasis 2 are
  // reserved, and the two-bit fields for mode and extension cannot reach 4. A reset object can
  // thus be told from one that read a frame.
  EXPECT_EQ(reset.FirstFrame().VersionIndex, 1);
  EXPECT_EQ(reset.FirstFrame().SampleRateIndex, 3);
  EXPECT_EQ(reset.FirstFrame().ChannelMode, 4);
  EXPECT_EQ(reset.FirstFrame().ModeExtension, 4);
  EXPECT_EQ(reset.FirstFrame().Emphasis, 2);
  EXPECT_EQ(reset.FirstFrame().Offset, 0);
  EXPECT_EQ(reset.VBRHeader(), VBRData{});
  EXPECT_EQ(reset.FileSize(), 0);

  struct Case {
    const char* name;
    Bytes file;
    // Files that are too short count as failed reads; longer ones without frames are read, but the
    // object is left just as empty. In the last row that includes both tags, although they are in
    // the file.
    bool read;
  } cases[] = {
      {"100 bytes", frames(cbr128, 50, 2), false},
      {"9 bytes", Bytes(9, 0xFF), false},
      {"no frames", Bytes(10'000, 0x20), true},
      {"free format", padTo(frames(FrameLayout{Mpeg1, Layer3, 0}, 417, 5), 10'000), true},
      {"tag, then nothing", [] {
         Bytes b = emptyId3v2(2000);
         append(b, id3v1());
         return b;
       }(), true},
  };
  for (const auto& c : cases) {
    const auto a = analyse(c.file);
    EXPECT_EQ(a->read, c.read) << c.name;
    EXPECT_EQ(a->mpeg.FirstFrame(), reset.FirstFrame()) << c.name;
    EXPECT_EQ(a->mpeg.VBRHeader(), reset.VBRHeader()) << c.name;
    EXPECT_EQ(a->mpeg.FileSize(), 0) << c.name;
    EXPECT_FALSE(a->mpeg.ID3v1Tag().Exists()) << c.name;
    EXPECT_FALSE(a->mpeg.ID3v2Tag().Exists()) << c.name;
    EXPECT_EQ(a->mpeg.Duration(), 0) << c.name;
  }
}

TEST(MpegAudio, FailedFileStepsGiveFalseAndAResetObject) {
  TempFolder folder;
  Bytes file = emptyId3v2(500);
  append(file, frames(cbr128, 417, 20));
  writeBytes(folder.file("a.mp3"), file);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.ReadFile(folder.file("a.mp3")));
  const double duration = mpeg.Duration();
  // The limit lies beyond the steps of one read, so this read succeeds and only counts them.
  // Disarming comes after the count has been taken.
  filefaults::failAtStep(1000);  // steps are counted only while armed
  ASSERT_TRUE(mpeg.ReadFile(folder.file("a.mp3")));
  const long total = filefaults::stepsTaken();
  filefaults::disarm();
  ASSERT_GT(total, 2);
  // Fails one step after another, with the same object throughout. The first round starts from the
  // results of a good read, so values that survive a failure would show.
  for (long step = 1; step <= total; ++step) {
    filefaults::failAtStep(step);
    const bool read = mpeg.ReadFile(folder.file("a.mp3"));
    filefaults::disarm();
    // The last two steps are the analysis's own open and window read; the ID3v2 reader passes
    // over a failure inside its frame walk.
    if (step > total - 2) {
      EXPECT_FALSE(read) << step;
    }
    // A read that reports success despite the fault must give the full result. A tag passed over
    // by mistake would add its 500 bytes to the audio and change the play time.
    if (read) {
      EXPECT_EQ(mpeg.Duration(), duration) << step;
    } else {
      EXPECT_FALSE(mpeg.FirstFrame().Present) << step;
      EXPECT_FALSE(mpeg.ID3v2Tag().Exists()) << step;
      EXPECT_EQ(mpeg.Duration(), 0) << step;
    }
  }
  EXPECT_FALSE(mpeg.ReadFile(folder.file("missing.mp3")));
}

TEST(MpegAudio, ObjectIsReusedFromFileToFile) {
  TempFolder folder;
  // A count of 1000 frames means 1000 * 1152 / 44100 = 26.1 s. If this header outlived the second
  // read, the play time there would not be 1 s.
  Bytes vbr = xingFrame(cbr128, 417, 36, 1000, 0, 0);
  append(vbr, frames(cbr128, 417, 3));
  writeBytes(folder.file("vbr.mp3"), vbr);
  Bytes cbr = emptyId3v2(100);
  // The padding is done before the tag is put in front, so the audio has 16,000 bytes, one second
  // at 128 kbit/s.
  append(cbr, padTo(frames(cbr128, 417, 3), 16'000));
  writeBytes(folder.file("cbr.mp3"), cbr);
  TMPEGaudio mpeg;
  ASSERT_TRUE(mpeg.ReadFile(folder.file("vbr.mp3")));
  ASSERT_TRUE(mpeg.ReadFile(folder.file("cbr.mp3")));
  EXPECT_FALSE(mpeg.VBRHeader().Present);
  EXPECT_DOUBLE_EQ(mpeg.Duration(), 16'000.0 / 16'000);
}
