#include "analysis/wavpackinfo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/id3v2/id3v2skip.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

constexpr std::int32_t blockHeaderSize = 32;
constexpr std::int64_t searchWindow = 64 * 1024;
constexpr std::uint16_t oldestVersion = 0x402;
constexpr std::uint16_t newestVersion = 0x410;
constexpr std::uint32_t largestBlock = 1024 * 1024;
constexpr std::uint32_t unknownSamples = 0xFFFFFFFFu;
constexpr int rateShift = 23;
constexpr std::uint32_t rateMask = 0xF;
constexpr std::uint32_t customRate = 15;
constexpr std::array<std::uint32_t, 15> tableRates = {6000,  8000,  9600,  11025, 12000, 16000, 22050, 24000,
                                                      32000, 44100, 48000, 64000, 88200, 96000, 192000};
// Metadata sub-blocks: a large one counts its words in three bytes, an odd one leaves its last byte out.
constexpr std::uint8_t subBlockLarge = 0x80;
constexpr std::uint8_t subBlockOdd = 0x40;
constexpr std::uint8_t subBlockFunction = 0x3F;
constexpr std::uint8_t sampleRateFunction = 0x27;

bool isBlockHeader(const std::uint8_t* header) {
  if (std::memcmp(header, "wvpk", 4) != 0) return false;
  const std::uint32_t size = littleEndian32(header + 4);
  const std::uint16_t version = littleEndian16(header + 8);
  return size >= blockHeaderSize - 8 && size <= largestBlock && version >= oldestVersion && version <= newestVersion;
}

// Where the first block header lies; -1 when none is found.
std::int64_t firstBlock(InputFile& file) {
  const std::int64_t start = leadingId3v2TagsEnd(file, file.size());
  if (start < 0) return -1;
  ByteBuffer window(static_cast<std::size_t>(std::min(searchWindow, file.size() - start)));
  if (window.size() < blockHeaderSize || !file.readAt(start, window.data(), static_cast<std::int32_t>(window.size())))
    return -1;
  for (std::size_t at = 0; at + blockHeaderSize <= window.size(); ++at)
    if (isBlockHeader(&window[at])) return start + static_cast<std::int64_t>(at);
  return -1;
}

// The rate a block whose flags name no table rate carries in a metadata sub-block; 0 when it has none.
std::uint32_t customSampleRate(InputFile& file, std::int64_t block, std::uint32_t blockSize) {
  ByteBuffer data(blockSize - (blockHeaderSize - 8));
  if (!file.readAt(block + blockHeaderSize, data.data(), static_cast<std::int32_t>(data.size()))) return 0;
  std::size_t at = 0;
  while (at + 2 <= data.size()) {
    const std::uint8_t id = data[at];
    const std::size_t sizeBytes = (id & subBlockLarge) ? 3 : 1;
    if (at + 1 + sizeBytes > data.size()) return 0;
    const std::size_t words = littleEndian(&data[at + 1], static_cast<int>(sizeBytes));
    const std::size_t begin = at + 1 + sizeBytes;
    const std::size_t length = words * 2 - ((id & subBlockOdd) && words > 0 ? 1 : 0);
    if (begin + length > data.size()) return 0;
    if ((id & subBlockFunction) == sampleRateFunction && length >= 3)
      return static_cast<std::uint32_t>(littleEndian(&data[begin], length >= 4 ? 4 : 3));
    at = begin + words * 2;
  }
  return 0;
}

}  // namespace

std::optional<StreamLength> readWavPackLength(InputFile& file) {
  const std::int64_t block = firstBlock(file);
  std::uint8_t header[blockHeaderSize];
  if (block < 0 || !file.readAt(block, header, blockHeaderSize)) return std::nullopt;
  const std::uint32_t lowSamples = littleEndian32(header + 12);
  if (lowSamples == unknownSamples) return std::nullopt;
  // Version 5 keeps eight more bits of the total in byte 11, and subtracts them from the low part so
  // that a known total never reads as the unknown one.
  const std::uint8_t highSamples = header[11];
  StreamLength length;
  length.samples = (std::uint64_t{highSamples} << 32) + lowSamples - highSamples;
  const std::uint32_t rateIndex = (littleEndian32(header + 24) >> rateShift) & rateMask;
  length.sampleRate =
      rateIndex == customRate ? customSampleRate(file, block, littleEndian32(header + 4)) : tableRates[rateIndex];
  if (length.sampleRate == 0 || length.samples == 0) return std::nullopt;
  return length;
}
