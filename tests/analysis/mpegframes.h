// Builders of MPEG audio frames, with Xing and VBRI headers, for the analysis tests.
#pragma once

#include <cstdint>

#include "testfiles.h"

enum MpegVersion : int { Mpeg25 = 0, Mpeg2 = 2, Mpeg1 = 3 };
enum MpegLayer : int { Layer3 = 1, Layer2 = 2, Layer1 = 3 };
constexpr int Stereo = 0, JointStereo = 1, Mono = 3;

struct FrameLayout {
  int version = Mpeg1;
  int layer = Layer3;
  int bitRateIndex = 9;     // 128 kbit/s for MPEG-1 Layer III
  int sampleRateIndex = 0;  // 44100 Hz for MPEG-1
  bool padding = false;
  int channelMode = JointStereo;
  bool crc = false;
  int emphasis = 0;
};

Bytes frameHeader(const FrameLayout& layout);
// A frame of the given length: the header, then zero bytes.
Bytes frame(const FrameLayout& layout, int length);
// count frames of the given length back to back.
Bytes frames(const FrameLayout& layout, int length, int count);
// A frame carrying a Xing (or, with that signature, Info) or VBRI header at the given distance from
// its start.
Bytes xingFrame(const FrameLayout& layout, int length, int offset, std::int32_t frameCount,
                std::int32_t byteCount, std::uint8_t quality, const char* signature = "Xing");
Bytes vbriFrame(const FrameLayout& layout, int length, int offset, std::int32_t frameCount,
                std::int32_t byteCount, std::uint8_t quality);
// An ID3v2.3 tag of the given full size (header included), holding only zero padding.
Bytes emptyId3v2(int fullSize);
// A 128-byte ID3v1 tag.
Bytes id3v1();

void append(Bytes& out, const Bytes& more);
