// The play time of WavPack, Musepack (versions 7 and 8) and TrueAudio streams from their headers:
// headers built from the formats' published layouts, damaged ones, and the encoders' own files
// beside mutagen's and ffprobe's reading.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "analysis/musepackinfo.h"
#include "analysis/ttainfo.h"
#include "analysis/wavpackinfo.h"
#include "encodedfiles.h"
#include "platform/files.h"
#include "testfiles.h"

namespace {

// The defaults describe 441000 samples at 44100 Hz, which is 10 s.
struct WavPackBlock {
  std::uint32_t totalSamples = 441000;
  std::uint8_t totalSamplesHigh = 0;
  std::uint32_t rateIndex = 9;  // 44100 Hz
  Bytes metadata{};             // sub-blocks behind the header
};

// The size field leaves out the first eight bytes, the signature and the field itself. Of the 32
// header bytes it therefore counts 24, plus the metadata.
Bytes wavPackBlock(const WavPackBlock& b) {
  Bytes out = toBytes("wvpk");
  appendLittleEndian(out, 24 + b.metadata.size(), 4);
  appendLittleEndian(out, 0x407, 2);
  out.push_back(0);  // block index, high bits
  out.push_back(b.totalSamplesHigh);
  appendLittleEndian(out, b.totalSamples, 4);
  appendLittleEndian(out, 0, 4);      // block index
  appendLittleEndian(out, 22050, 4);  // samples in the block
  // The rate index takes four bits from bit 23. Index 15 names no rate and sends the reader to the
  // metadata for it.
  appendLittleEndian(out, (b.rateIndex << 23) | 0x1801, 4);  // initial and final block, 16 bits
  appendLittleEndian(out, 0xFFFFFFFF, 4);
  out.insert(out.end(), b.metadata.begin(), b.metadata.end());
  return out;
}

// A sample-rate sub-block (function 0x27) of three bytes, an odd size, after another sub-block.
Bytes customRateMetadata(std::uint32_t rate) {
  Bytes out = {0x21, 2, 1, 2, 3, 4};  // some other metadata of two words
  // 0x40 marks an odd size. Sizes count 16-bit words, so 2 words less one byte give the three
  // bytes of the rate, and the zero at the end fills up the second word.
  out.push_back(0x27 | 0x40);
  out.push_back(2);
  appendLittleEndian(out, rate, 3);
  out.push_back(0);
  return out;
}

struct Sv7Header {
  std::uint32_t frames = 400;
  std::uint32_t rateIndex = 0;
  bool gapless = true;
  // Counts only for a gapless stream, where the last frame is not full: 399 * 1152 + 500 samples.
  // Without the flag, 400 whole frames are expected.
  std::uint32_t lastFrameSamples = 500;
};

Bytes musepackSv7(const Sv7Header& h) {
  Bytes out = toBytes("MP+");
  out.push_back(0x17);
  appendLittleEndian(out, h.frames, 4);
  appendLittleEndian(out, (h.rateIndex << 16) | 0x0F000000u, 4);
  appendLittleEndian(out, 0, 8);  // gains and peaks
  // Bit 31 is the gapless flag, and the sample count of the last frame starts at bit 20. It must
  // stay below 2048 to keep clear of the flag.
  appendLittleEndian(out, (h.gapless ? 0x80000000u : 0) | (h.lastFrameSamples << 20), 4);
  out.resize(out.size() + 40, 0x55);
  return out;
}

// A packet of version 8: key, the size (counting key and size) in one byte, payload.
Bytes sv8Packet(const std::string& key, const Bytes& payload) {
  Bytes out = toBytes(key);
  // One byte of such a number carries seven bits, so the payload may have at most 124 bytes.
  out.push_back(static_cast<unsigned char>(3 + payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Seven bits a byte, most significant first.
Bytes sv8Number(std::uint64_t value) {
  Bytes out;
  do {
    // The lowest group is made first and is the only one without the continuation bit; later
    // groups go in front of it. 300 = 2 * 128 + 44 becomes 82 2C. The loop runs at least once, so
    // zero still gives one byte.
    out.insert(out.begin(), static_cast<unsigned char>((value & 0x7F) | (out.empty() ? 0 : 0x80)));
    value >>= 7;
  } while (value > 0);
  return out;
}

// The play time covers samples less silence: 97000 - 1000 at 32000 Hz is 3 s. With
// encoderInfoFirst another packet stands before the stream header, and the reader has to step over
// it by its size.
Bytes musepackSv8(std::uint64_t samples, std::uint64_t silence, std::uint8_t rateIndex, bool encoderInfoFirst) {
  Bytes header = {0, 0, 0, 0, 8};  // checksum, version
  for (const Bytes& number : {sv8Number(samples), sv8Number(silence)}) header.insert(header.end(), number.begin(), number.end());
  header.push_back(static_cast<unsigned char>((rateIndex << 5) | 26));
  header.push_back(0x11);
  Bytes out = toBytes("MPCK");
  if (encoderInfoFirst) {
    const Bytes info = sv8Packet("EI", {1, 2, 3, 4});
    out.insert(out.end(), info.begin(), info.end());
  }
  for (const Bytes& packet : {sv8Packet("SH", header), sv8Packet("RG", {1, 0, 0, 0, 0, 0, 0, 0, 0}), sv8Packet("AP", {9, 9})})
    out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

Bytes trueAudio(std::uint32_t rate, std::uint32_t samples) {
  Bytes out = toBytes("TTA1");
  appendLittleEndian(out, 1, 2);
  appendLittleEndian(out, 2, 2);
  appendLittleEndian(out, 16, 2);
  appendLittleEndian(out, rate, 4);
  appendLittleEndian(out, samples, 4);
  // The place of the header's checksum. It stays zero, so the cases with a play time hold only as
  // long as the reader does not insist on a matching one.
  appendLittleEndian(out, 0, 4);
  out.resize(out.size() + 64, 0x55);
  return out;
}

// An ID3v2.4 tag of the size with no frames, only padding.
Bytes id3v2Padding(int size) {
  Bytes out = toBytes("ID3");
  out.insert(out.end(), {4, 0, 0});
  // The size written leaves out the 10 header bytes: for 300 it is 290 = 2 * 128 + 34, stored as
  // 0, 0, 2, 34.
  for (int shift : {21, 14, 7, 0}) out.push_back(static_cast<unsigned char>(((size - 10) >> shift) & 0x7F));
  out.resize(static_cast<std::size_t>(size), 0);
  return out;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

Bytes cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct HeaderCase {
  const char* name;
  StreamLengthReader reader;
  Bytes file;
  std::optional<double> seconds;  // none: no play time
};

class HeaderLengths : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderLengths, GiveThePlayTimeOrNone) {
  const HeaderCase& c = GetParam();
  TempFolder folder;
  const std::string path = folder.file("stream");
  writeBytes(path, c.file);
  InputFile file(path);
  const std::optional<StreamLength> length = c.reader(file);
  // Ends the test on a mismatch, so that length is not read below when it is empty.
  ASSERT_EQ(length.has_value(), c.seconds.has_value());
  if (c.seconds) {
    EXPECT_NEAR(length->seconds(), *c.seconds, 1e-9);
  }
}

// 176400 samples at 44100 Hz, 4 s. The cases below also take it apart: the signature fills bytes 0
// to 3, the key of the first packet 4 and 5, and its size is byte 6.
const Bytes sv8Tail = musepackSv8(44100 * 4, 0, 0, false);

INSTANTIATE_TEST_SUITE_P(
    Streams, HeaderLengths,
    testing::Values(
        HeaderCase{"wavpack", readWavPackLength, wavPackBlock({}), 10.0},
        HeaderCase{"wavpack48k", readWavPackLength, wavPackBlock({.totalSamples = 96000, .rateIndex = 10}), 2.0},
        HeaderCase{"wavpackBehindId3v2", readWavPackLength, joined({id3v2Padding(300), wavPackBlock({})}), 10.0},
        HeaderCase{"wavpackBehindJunk", readWavPackLength, joined({Bytes(100, 0x20), wavPackBlock({})}), 10.0},
        // Version 5's high bits: the high byte is taken off the low part, 2^32 + 5 - 1 samples here.
        HeaderCase{"wavpackFortyBits", readWavPackLength,
                   wavPackBlock({.totalSamples = 5, .totalSamplesHigh = 1, .rateIndex = 14}), 4294967300.0 / 192000},
        HeaderCase{"wavpackCustomRate", readWavPackLength,
                   wavPackBlock({.totalSamples = 352800, .rateIndex = 15, .metadata = customRateMetadata(352800)}),
                   1.0},
        HeaderCase{"wavpackCustomRateMissing", readWavPackLength, wavPackBlock({.rateIndex = 15}), std::nullopt},
        HeaderCase{"wavpackUnknownTotal", readWavPackLength, wavPackBlock({.totalSamples = 0xFFFFFFFF}), std::nullopt},
        HeaderCase{"wavpackCutHeader", readWavPackLength, cut(wavPackBlock({}), 20), std::nullopt},
        HeaderCase{"wavpackBadVersion", readWavPackLength, [] {
                     Bytes b = wavPackBlock({});
                     // The high byte of the little-endian version, which turns 0x407 into 0x907.
                     b[9] = 0x09;
                     return b;
                   }(), std::nullopt},
        HeaderCase{"sv7Gapless", readMusepackLength, musepackSv7({}), (399.0 * 1152 + 500) / 44100},
        HeaderCase{"sv7Filled", readMusepackLength, musepackSv7({.rateIndex = 1, .gapless = false}), 400.0 * 1152 / 48000},
        HeaderCase{"sv7NoFrames", readMusepackLength, musepackSv7({.frames = 0}), std::nullopt},
        HeaderCase{"sv7Cut", readMusepackLength, cut(musepackSv7({}), 12), std::nullopt},
        HeaderCase{"sv8", readMusepackLength, sv8Tail, 4.0},
        HeaderCase{"sv8Silence", readMusepackLength, musepackSv8(32000 * 3 + 1000, 1000, 3, true), 3.0},
        HeaderCase{"sv8LongCount", readMusepackLength, musepackSv8(37800ull * 100000, 0, 2, false), 100000.0},
        HeaderCase{"sv8BehindId3v2", readMusepackLength, joined({id3v2Padding(64), sv8Tail}), 4.0},
        HeaderCase{"sv8AudioBeforeHeader", readMusepackLength,
                   joined({toBytes("MPCK"), sv8Packet("AP", {1}), Bytes(sv8Tail.begin() + 4, sv8Tail.end())}),
                   std::nullopt},
        HeaderCase{"sv8CutHeader", readMusepackLength, cut(sv8Tail, 9), std::nullopt},
        HeaderCase{"sv8SizeTooSmall", readMusepackLength, [] {
                     Bytes b = sv8Tail;
                     // Key and size alone take three bytes, so a packet size of 1 is impossible,
                     // and a reader that went on by it would land inside the same packet.
                     b[6] = 1;
                     return b;
                   }(), std::nullopt},
        HeaderCase{"tta", readTrueAudioLength, trueAudio(44100, 44100 * 7), 7.0},
        HeaderCase{"ttaBehindId3v2", readTrueAudioLength, joined({id3v2Padding(500), trueAudio(48000, 24000)}), 0.5},
        HeaderCase{"ttaNoRate", readTrueAudioLength, trueAudio(0, 24000), std::nullopt},
        HeaderCase{"ttaCut", readTrueAudioLength, cut(trueAudio(44100, 44100), 16), std::nullopt},
        HeaderCase{"ttaVersion2", readTrueAudioLength, [] {
                     Bytes b = trueAudio(44100, 44100);
                     b[3] = '2';
                     return b;
                   }(), std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

// The play time of the encoders' files within a second of mutagen's and ffprobe's.
struct EncodedCase {
  const char* file;
  StreamLengthReader reader;
};

class EncodedLengths : public testing::TestWithParam<EncodedCase> {};

// A program that fails gives -1, which is more than the allowed second away from the expected
// length of about 1 s.
double peerSeconds(const std::vector<std::string>& argv) {
  std::string output;
  if (runProgram(argv, &output) != 0) return -1;
  return std::strtod(output.c_str(), nullptr);
}

TEST_P(EncodedLengths, AgreeWithMutagenAndFfprobe) {
  const std::string path = encodedFile(GetParam().file);
  if (path.empty()) GTEST_SKIP() << "no encoder for " << GetParam().file;
  InputFile file(path);
  const std::optional<StreamLength> length = GetParam().reader(file);
  ASSERT_TRUE(length);
  // The encoders are given one second of sound.
  EXPECT_NEAR(length->seconds(), 1.0, 0.1);
  // Each peer is asked only if it is installed; without both, the check against the known second
  // of sound remains.
  if (haveMutagen()) {
    EXPECT_NEAR(length->seconds(),
                peerSeconds({mutagenPython, "-c", "import mutagen,sys; print(mutagen.File(sys.argv[1]).info.length)", path}),
                1.0);
  }
  if (haveProgram("ffprobe")) {
    EXPECT_NEAR(length->seconds(),
                peerSeconds({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path}), 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncodedLengths,
                         testing::Values(EncodedCase{"ffmpeg.wv", readWavPackLength},
                                         EncodedCase{"mpcenc.mpc", readMusepackLength},
                                         EncodedCase{"ffmpeg.tta", readTrueAudioLength}),
                         [](const testing::TestParamInfo<EncodedCase>& info) {
                           // Names the test after the file's extension, ffmpeg.wv becoming wv.
                           // GoogleTest allows only letters, digits and underscores here, so the
                           // dot must go, and two files with the same extension would clash.
                           return std::string(info.param.file).substr(std::string(info.param.file).find('.') + 1);
                         });

}  // namespace
