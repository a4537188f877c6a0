/*
 * Steps over leading ID3v2 tags, reads the fixed-size header behind them in one go and takes the
 * sample total and rate from it.
 */
#include "analysis/ttainfo.h"

#include <cstring>

#include "formats/id3v2/id3v2skip.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

constexpr std::int32_t headerSize = 22;

}  // namespace

std::optional<StreamLength> readTrueAudioLength(InputFile& file) {
  const std::int64_t start = leadingId3v2TagsEnd(file, file.size());
  std::uint8_t header[headerSize];
  if (start < 0 || !file.readAt(start, header, headerSize) || std::memcmp(header, "TTA1", 4) != 0)
    return std::nullopt;
  // The total is listed first but lies behind the rate in the header; 441000 samples at 44100
  // later give ten seconds.
  StreamLength length{littleEndian32(header + 14), littleEndian32(header + 10)};
  if (length.samples == 0 || length.sampleRate == 0) return std::nullopt;
  return length;
}
