#include "analysis/mpegaudio.h"

#include <algorithm>
#include <cstring>

#include "platform/files.h"
#include "platform/byteorder.h"

namespace {

// Twice the longest MPEG-1 frame (Layer II, 384 kbit/s, 32 kHz, padded: 1729 bytes). Frames are
// looked for in the first half; the header that confirms one may lie anywhere in the window.
constexpr std::int32_t windowSize = 3458;
constexpr std::int32_t lastStart = windowSize / 2;
using Window = std::array<std::uint8_t, windowSize>;

constexpr std::uint8_t mpeg1 = 3;  // version index
constexpr std::uint8_t layer3 = 1, layer1 = 3;
constexpr std::uint8_t mono = 3;

// kbit/s by [MPEG-1?][layer index][bit-rate index]; indexes 0 (free format) and 15 have no rate.
constexpr int bitRates[2][4][16] = {
    {{},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0}},
    {{},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0}},
};

// Hz by [version index][sample-rate index].
constexpr int sampleRates[4][3] = {
    {11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

// Samples per frame / 8.
int lengthCoefficient(const MpegFrameInfo& frame) {
  if (frame.LayerIndex == layer1) return 48;
  if (frame.LayerIndex == layer3 && frame.VersionIndex != mpeg1) return 72;
  return 144;
}

// Distance from the frame start to where an encoder puts a Xing, Info or VBRI header: behind the
// 4-byte header and the Layer III side information.
std::int32_t sideInfoOffset(const MpegFrameInfo& frame) {
  if (frame.VersionIndex == mpeg1) return frame.ChannelMode == mono ? 21 : 36;
  return frame.ChannelMode == mono ? 13 : 21;
}

VBRData readVBRHeader(const Window& window, std::int32_t p) {
  VBRData vbr;
  const std::uint8_t* at = window.data() + p;
  // A constant-bit-rate file of the common encoder carries the same layout under "Info", in a
  // first frame whose bit rate may differ from the stream's: its count is the only true length.
  if (std::memcmp(at, "Xing", 4) == 0 || std::memcmp(at, "Info", 4) == 0) {
    vbr.FrameCount = static_cast<std::int32_t>(bigEndian32(at + 8));
    vbr.ByteCount = static_cast<std::int32_t>(bigEndian32(at + 12));
    vbr.Quality = at[119];
  } else if (std::memcmp(at, "VBRI", 4) == 0) {
    vbr.Quality = at[9];
    vbr.ByteCount = static_cast<std::int32_t>(bigEndian32(at + 10));
    vbr.FrameCount = static_cast<std::int32_t>(bigEndian32(at + 14));
  } else {
    return vbr;
  }
  vbr.Present = true;
  std::memcpy(vbr.Signature.data(), at, 4);
  return vbr;
}

// The first frame in the window's first half whose successor header lies where its length says.
bool findFrame(const Window& window, MpegFrameInfo& found, VBRData& vbr) {
  for (std::int32_t i = 0; i <= lastStart; ++i) {
    if (!isMpegFrameHeader(&window[i])) continue;
    MpegFrameInfo frame = decodeMpegFrameHeader(&window[i]);
    frame.FrameLength = mpegFrameLength(frame);
    const std::int32_t next = i + frame.FrameLength;
    if (next + 4 > windowSize || !isMpegFrameHeader(&window[next])) continue;
    frame.Present = true;
    frame.Offset = i;
    frame.SideInfoEmpty = std::all_of(&window[i + 4], &window[i + 10], [](std::uint8_t b) { return b == 0; });
    found = frame;
    vbr = readVBRHeader(window, i + sideInfoOffset(frame));
    return true;
  }
  return false;
}

// Reads up to a window at the position; bytes not read are zero. The count read, or -1.
std::int32_t readWindow(InputFile& file, std::int64_t position, Window& window) {
  window.fill(0);
  if (!file.seek(position)) return -1;
  return file.read(window.data(), windowSize);
}

}  // namespace

bool isMpegFrameHeader(const std::uint8_t* b) {
  return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0 && ((b[1] >> 3) & 3) != 1 && ((b[1] >> 1) & 3) != 0 &&
         (b[2] >> 4) != 0 && (b[2] >> 4) != 15 && ((b[2] >> 2) & 3) != 3 && (b[3] & 3) != 2;
}

MpegFrameInfo decodeMpegFrameHeader(const std::uint8_t* b) {
  MpegFrameInfo frame;
  std::memcpy(frame.HeaderBytes.data(), b, 4);
  frame.VersionIndex = (b[1] >> 3) & 3;
  frame.LayerIndex = (b[1] >> 1) & 3;
  frame.CrcProtected = (b[1] & 1) == 0;
  frame.BitRateIndex = b[2] >> 4;
  frame.SampleRateIndex = (b[2] >> 2) & 3;
  frame.PaddingBit = (b[2] & 2) != 0;
  frame.PrivateBit = (b[2] & 1) != 0;
  frame.ChannelMode = b[3] >> 6;
  frame.ModeExtension = (b[3] >> 4) & 3;
  frame.Copyrighted = (b[3] & 8) != 0;
  frame.Original = (b[3] & 4) != 0;
  frame.Emphasis = b[3] & 3;
  return frame;
}

int mpegBitRate(const MpegFrameInfo& frame) {
  return bitRates[frame.VersionIndex == mpeg1][frame.LayerIndex & 3][frame.BitRateIndex & 15];
}

int mpegSampleRate(const MpegFrameInfo& frame) {
  return frame.SampleRateIndex < 3 ? sampleRates[frame.VersionIndex & 3][frame.SampleRateIndex] : 0;
}

std::uint16_t mpegFrameLength(const MpegFrameInfo& frame) {
  const int sampleRate = mpegSampleRate(frame);
  if (sampleRate == 0) return 0;
  const int bitsPerSecond = mpegBitRate(frame) * 1000;
  // A Layer I frame is counted in 4-byte slots, so its length is a whole number of slots.
  if (frame.LayerIndex == layer1)
    return static_cast<std::uint16_t>((12 * bitsPerSecond / sampleRate + frame.PaddingBit) * 4);
  return static_cast<std::uint16_t>(lengthCoefficient(frame) * bitsPerSecond / sampleRate +
                                    frame.PaddingBit);
}

TMPEGaudio::TMPEGaudio() { ResetData(); }

void TMPEGaudio::ResetData() {
  fileSize_ = 0;
  vbrHeader_ = VBRData{};
  // Out-of-range values, so a reset record is never taken for a decoded header.
  firstFrame_ = MpegFrameInfo{};
  firstFrame_.VersionIndex = 1;
  firstFrame_.SampleRateIndex = 3;
  firstFrame_.ChannelMode = 4;
  firstFrame_.ModeExtension = 4;
  firstFrame_.Emphasis = 2;
  id3v1Tag_.ResetData();
  id3v2Tag_.ResetData();
}

bool TMPEGaudio::ReadFile(const std::string& fileName) {
  ResetData();
  bool result = id3v2Tag_.ReadTag(fileName) && id3v1Tag_.ReadTag(fileName);
  if (result) {
    InputFile file;
    result = file.open(fileName);
    if (result) {
      fileSize_ = file.size();
      const std::int32_t tagSize = id3v2Tag_.TagSize();
      Window window;
      std::int32_t got = readWindow(file, tagSize, window);
      result = got >= 0;
      if (result && !findFrame(window, firstFrame_, vbrHeader_) && got == windowSize) {
        got = readWindow(file, (fileSize_ - tagSize) / 2, window);
        result = got >= 0;
        if (result) findFrame(window, firstFrame_, vbrHeader_);
      }
    }
  }
  if (!firstFrame_.Present) ResetData();
  return result;
}

double TMPEGaudio::Duration() const {
  if (!firstFrame_.Present) return 0;
  if (vbrHeader_.Present && vbrHeader_.FrameCount > 0) {
    // 64-bit: a Xing count of a long recording overflows 32 bits once multiplied by the samples.
    const std::int64_t samples = std::int64_t{lengthCoefficient(firstFrame_)} * vbrHeader_.FrameCount * 8;
    return static_cast<double>(samples) / mpegSampleRate(firstFrame_);
  }
  const std::int64_t audioBytes =
      fileSize_ - id3v2Tag_.TagSize() - (id3v1Tag_.Exists() ? 128 : 0) - firstFrame_.Offset;
  return static_cast<double>(audioBytes) / mpegBitRate(firstFrame_) / 1000 * 8;
}
