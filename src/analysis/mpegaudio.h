// Play time of an MPEG audio file from its first frame header and a Xing (or Info) or VBRI header
// behind it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/id3v2/id3v1.h"
#include "formats/id3v2/id3v2.h"

// One decoded frame header and where it was found.
struct MpegFrameInfo {
  bool Present = false;
  std::int32_t Offset = 0;  // inside the window in which the frame was found
  std::uint16_t FrameLength = 0;
  bool SideInfoEmpty = false;
  std::array<std::uint8_t, 4> HeaderBytes{};
  std::uint8_t VersionIndex = 0;  // 0 = MPEG-2.5, 1 = reserved, 2 = MPEG-2, 3 = MPEG-1
  std::uint8_t LayerIndex = 0;    // 0 = reserved, 1 = Layer III, 2 = Layer II, 3 = Layer I
  bool CrcProtected = false;
  std::uint16_t BitRateIndex = 0;
  std::uint16_t SampleRateIndex = 0;
  bool PaddingBit = false;
  bool PrivateBit = false;
  std::uint8_t ChannelMode = 0;  // 0 = stereo, 1 = joint stereo, 2 = dual channel, 3 = mono
  std::uint8_t ModeExtension = 0;
  bool Copyrighted = false;
  bool Original = false;
  std::uint8_t Emphasis = 0;

  bool operator==(const MpegFrameInfo&) const = default;
};

// The Xing, Info or VBRI header of the first frame.
struct VBRData {
  bool Present = false;
  std::array<char, 4> Signature{};
  std::int32_t FrameCount = 0;
  std::int32_t ByteCount = 0;
  std::uint8_t Quality = 0;

  bool operator==(const VBRData&) const = default;
};

// True when four bytes are a frame header the analysis accepts: sync, a known version and layer,
// a bit rate from the table (free format is not), a known sample rate, a known emphasis.
bool isMpegFrameHeader(const std::uint8_t* bytes);
// The fields of a header that isMpegFrameHeader accepts; Present, Offset, FrameLength and
// SideInfoEmpty are left to the search.
MpegFrameInfo decodeMpegFrameHeader(const std::uint8_t* bytes);
// Figures of a decoded valid header: kbit/s, Hz, bytes.
int mpegBitRate(const MpegFrameInfo& frame);
int mpegSampleRate(const MpegFrameInfo& frame);
std::uint16_t mpegFrameLength(const MpegFrameInfo& frame);

class TMPEGaudio {
public:
  TMPEGaudio();

  void ResetData();
  // True when the file was read without error; FirstFrame.Present tells whether audio was found.
  bool ReadFile(const std::string& fileName);
  // Play time in seconds; 0 when no frame was found.
  double Duration() const;

  std::int64_t FileSize() const { return fileSize_; }
  const VBRData& VBRHeader() const { return vbrHeader_; }
  const MpegFrameInfo& FirstFrame() const { return firstFrame_; }
  const TID3v1& ID3v1Tag() const { return id3v1Tag_; }
  const TID3v2& ID3v2Tag() const { return id3v2Tag_; }

private:
  std::int64_t fileSize_ = 0;
  VBRData vbrHeader_;
  MpegFrameInfo firstFrame_;
  TID3v1 id3v1Tag_;
  TID3v2 id3v2Tag_;
};
