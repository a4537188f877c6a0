/*
 * Describes Speex to the shared Ogg comment code, through a codec record that each of the four
 * functions passes on.
 */
#include "formats/ogg/speexfile.h"

#include <cstring>

namespace {

// "Speex" padded with spaces to eight bytes, the version text, then 32-bit little-endian fields.
constexpr std::string_view headMagic = "Speex   ";
constexpr std::int32_t headSize = 80;
constexpr std::size_t rateField = 36;

std::optional<GranuleClock> speexClock(ByteSpan head) {
  if (std::memcmp(head.data(), headMagic.data(), headMagic.size()) != 0) return std::nullopt;
  // The signed cast lets one test refuse zero and values from 0x80000000 up: 0xFFFFFFFF becomes
  // -1.
  const auto rate = static_cast<std::int32_t>(littleEndian32(&head[rateField]));
  if (rate <= 0) return std::nullopt;
  // Granule positions count samples at the stream's own rate, so the rate comes from the header.
  return GranuleClock{static_cast<double>(rate), 0};
}

const OggCommentCodec speex{headSize, "", speexClock};

}  // namespace

OggCommentTag readSpeexTag(const std::string& fileName) { return readOggCommentTag(fileName, speex); }
std::optional<Tag> readSpeexWholeTag(const std::string& fileName) { return readOggCommentWholeTag(fileName, speex); }
bool saveSpeexTagEdit(const std::string& fileName, const TagEdit& edit) {
  return saveOggCommentTagEdit(fileName, speex, edit);
}
bool removeSpeexTag(const std::string& fileName) { return removeOggCommentTag(fileName, speex); }
