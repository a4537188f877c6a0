/*
 * Describes Opus to the shared Ogg comment code, through a codec record that each of the four
 * functions passes on.
 */
#include "formats/ogg/opusfile.h"

#include <cstring>

namespace {

constexpr std::string_view headMagic = "OpusHead";
constexpr std::int32_t headSize = 19;
constexpr double granuleRate = 48000;

// An identification header of version 0.x with at least one channel.
std::optional<GranuleClock> opusClock(ByteSpan head) {
  // The high four bits of the version byte must be zero: 0x0F passes, 0x10 does not.
  if (std::memcmp(head.data(), headMagic.data(), headMagic.size()) != 0 || (head[8] & 0xF0) != 0 || head[9] == 0)
    return std::nullopt;
  // Bytes 10 and 11 hold the pre-skip, low byte first: 0x38 0x01 gives 312 samples.
  return GranuleClock{granuleRate, littleEndian16(&head[10])};
}

const OggCommentCodec opus{headSize, "OpusTags", opusClock};

}  // namespace

OggCommentTag readOpusTag(const std::string& fileName) { return readOggCommentTag(fileName, opus); }
std::optional<Tag> readOpusWholeTag(const std::string& fileName) { return readOggCommentWholeTag(fileName, opus); }
bool saveOpusTagEdit(const std::string& fileName, const TagEdit& edit) {
  return saveOggCommentTagEdit(fileName, opus, edit);
}
bool removeOpusTag(const std::string& fileName) { return removeOggCommentTag(fileName, opus); }
