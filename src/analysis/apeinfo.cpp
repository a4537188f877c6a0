/*
 * Reads the stream header of a Monkey's Audio file and works out the number of samples and the
 * play time. ReadFile clears the record, finds the start behind an ID3v2 tag, and checks the
 * signature and version there. The version picks one of two layout readers, which go on from the
 * current file position, so nothing may move it in between. Both return the same StreamFields, or
 * nothing when the file ends too early, and only then are the fields copied into the object and
 * judged.
 */
#include "analysis/apeinfo.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>

#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

// Versions from this one on put a descriptor in front of the header.
constexpr std::int32_t descriptorVersion = 3980;
// The signature and the 16-bit version, which both layouts share.
constexpr std::int32_t commonSize = 6;
constexpr std::int32_t usualDescriptorSize = 52;
// Enough to reach the end of the sample rate, the last field used, at bytes 20 to 23.
constexpr std::uint32_t headerLimit = 24;
constexpr std::int32_t oldHeaderSize = 36;

// What both layouts are brought down to. The last frame has its own block count because it may be
// shorter than the others.
struct StreamFields {
  std::int32_t compressionLevel = 0;
  std::uint16_t formatFlags = 0;
  std::int32_t channels = 0;
  std::int32_t sampleRate = 0;
  std::int32_t bitsPerSample = 0;
  std::uint32_t blocksPerFrame = 0;
  std::uint32_t finalFrameBlocks = 0;
  std::uint32_t totalFrames = 0;
};

// Descriptor and header of version 3980 on, read from just behind the common part.
std::optional<StreamFields> readCurrentLayout(InputFile& file) {
  // The common part is already consumed, so the buffer starts at byte 6 of the descriptor;
  // subtracting commonSize turns descriptor offsets into indexes, 8 into 2.
  unsigned char descriptor[usualDescriptorSize - commonSize];
  if (!file.readExact(descriptor, sizeof descriptor)) return std::nullopt;
  const std::uint32_t descriptorSize = littleEndian32(&descriptor[8 - commonSize]);
  const std::uint32_t headerSize = littleEndian32(&descriptor[12 - commonSize]);
  if (descriptorSize != usualDescriptorSize) {
    // The file now stands 52 bytes behind the descriptor's start, so only the difference is added:
    // a size of 60 moves 8 forward, one of 40 moves 12 back. The sum is 64-bit since the size may
    // use all 32 bits.
    const std::int64_t headerStart =
        file.position() + (std::int64_t{descriptorSize} - usualDescriptorSize);
    if (headerStart < 0 || !file.seek(headerStart)) return std::nullopt;
  }
  // Fields a short header does not reach stay 0.
  unsigned char header[headerLimit] = {};
  // The smaller size is taken before the cast, so a huge stated size neither turns negative nor
  // overruns the buffer.
  if (!file.readExact(header, static_cast<std::int32_t>(std::min(headerSize, headerLimit)))) return std::nullopt;
  StreamFields fields;
  fields.compressionLevel = littleEndian16(&header[0]);
  fields.formatFlags = littleEndian16(&header[2]);
  fields.blocksPerFrame = littleEndian32(&header[4]);
  fields.finalFrameBlocks = littleEndian32(&header[8]);
  fields.totalFrames = littleEndian32(&header[12]);
  fields.bitsPerSample = littleEndian16(&header[16]);
  fields.channels = littleEndian16(&header[18]);
  // A rate past the signed range turns negative and then fails the tests in ReadFile.
  fields.sampleRate = static_cast<std::int32_t>(littleEndian32(&header[20]));
  return fields;
}

// The 36-byte header of older versions, which carries neither bits per sample nor blocks per frame.
std::optional<StreamFields> readOldLayout(InputFile& file, std::int32_t version) {
  // The first six bytes stay unset and are not used; leaving room for them makes the indexes equal
  // the header's own offsets.
  unsigned char header[oldHeaderSize];
  if (!file.readExact(header + commonSize, oldHeaderSize - commonSize)) return std::nullopt;
  StreamFields fields;
  fields.compressionLevel = littleEndian16(&header[6]);
  fields.formatFlags = littleEndian16(&header[8]);
  fields.channels = littleEndian16(&header[10]);
  fields.sampleRate = static_cast<std::int32_t>(littleEndian32(&header[12]));
  fields.totalFrames = littleEndian32(&header[24]);
  fields.finalFrameBlocks = littleEndian32(&header[28]);
  // The 24-bit flag is tested first and wins if both are set.
  if (fields.formatFlags & 0x0008) fields.bitsPerSample = 24;
  else if (fields.formatFlags & 0x0001) fields.bitsPerSample = 8;
  else fields.bitsPerSample = 16;
  // The order matters, as each test relies on the newer versions being gone. Version 3850 gives
  // 73728 blocks at level 4000 and 9216 at other levels.
  if (version >= 3950) fields.blocksPerFrame = 294912;
  else if (version >= 3900) fields.blocksPerFrame = 73728;
  else if (version >= 3800 && fields.compressionLevel == 4000) fields.blocksPerFrame = 73728;
  else fields.blocksPerFrame = 9216;
  return fields;
}

}  // namespace

void TMonkey::ResetData() {
  ID3v2Tag.ResetData();
  isValid_ = false;
  formatVersion_ = 0;
  compressionLevel_ = 0;
  formatFlags_ = 0;
  channels_ = 0;
  sampleRate_ = 0;
  bitsPerSample_ = 0;
  totalSamples_ = 0;
  duration_ = 0;
}

// False does not mean an empty record: the version stays set when a layout reader fails, and all
// fields stay when only the final test fails.
bool TMonkey::ReadFile(const std::string& fileName) {
  ResetData();
  ID3v2Tag.ReadTag(fileName);
  InputFile file(fileName);
  if (!file.isOpen()) return false;
  // The stream header lies directly behind an ID3v2 tag; it is looked for nowhere else.
  const std::int32_t start = ID3v2Tag.Exists() ? ID3v2Tag.TagSize() : 0;
  unsigned char common[commonSize];
  if (!file.readAt(start, common, commonSize) || std::memcmp(common, "MAC ", 4) != 0) return false;
  formatVersion_ = littleEndian16(&common[4]);
  const std::optional<StreamFields> fields =
      formatVersion_ >= descriptorVersion ? readCurrentLayout(file) : readOldLayout(file, formatVersion_);
  if (!fields) return false;
  compressionLevel_ = fields->compressionLevel;
  formatFlags_ = fields->formatFlags;
  channels_ = fields->channels;
  sampleRate_ = fields->sampleRate;
  bitsPerSample_ = fields->bitsPerSample;
  // Exact in 64 bits: at most (2^32 - 2) * (2^32 - 1) + 2^32 - 1.
  if (fields->totalFrames > 0)
    totalSamples_ = std::uint64_t{fields->totalFrames - 1} * fields->blocksPerFrame + fields->finalFrameBlocks;
  // Ten frames of 73728 blocks with 1000 in the last give 9 * 73728 + 1000 = 664552 samples, about
  // 15.07 seconds at 44100 Hz. With no frames the total stays 0 and the file is invalid.
  duration_ = sampleRate_ > 0 ? static_cast<double>(totalSamples_) / sampleRate_ : 0;
  isValid_ = bitsPerSample_ > 0 && sampleRate_ > 0 && totalSamples_ > 0 && channels_ > 0;
  return isValid_;
}
