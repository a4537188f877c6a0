// The stream header of a Monkey's Audio file and the play time it gives.
#pragma once

#include <cstdint>
#include <string>

#include "formats/id3v2/id3v2.h"

class TMonkey {
public:
  TMonkey() { ResetData(); }

  void ResetData();
  // Reads the header behind an ID3v2 tag, if any; returns IsValid. A file that cannot be opened
  // or read gives false.
  bool ReadFile(const std::string& fileName);

  bool IsValid() const { return isValid_; }
  std::int32_t FormatVersion() const { return formatVersion_; }
  std::int32_t CompressionLevel() const { return compressionLevel_; }
  std::uint16_t FormatFlags() const { return formatFlags_; }
  std::int32_t Channels() const { return channels_; }
  std::int32_t SampleRate() const { return sampleRate_; }
  std::int32_t BitsPerSample() const { return bitsPerSample_; }
  std::uint64_t TotalSamples() const { return totalSamples_; }
  double Duration() const { return duration_; }

private:
  // Only tells where the stream header starts.
  TID3v2 ID3v2Tag;
  bool isValid_ = false;
  std::int32_t formatVersion_ = 0;
  std::int32_t compressionLevel_ = 0;
  std::uint16_t formatFlags_ = 0;
  std::int32_t channels_ = 0;
  std::int32_t sampleRate_ = 0;
  std::int32_t bitsPerSample_ = 0;
  std::uint64_t totalSamples_ = 0;
  double duration_ = 0;
};
