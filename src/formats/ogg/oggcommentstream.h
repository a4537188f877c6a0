// Ogg streams whose second packet holds Vorbis comments (Opus, Speex): the comments read and
// rewritten over as many pages as they take, the play time from the last granule position. What sets
// the codecs apart is their identification header and the magic in front of the comments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/common/audiotag.h"
#include "formats/common/tag.h"
#include "platform/byteorder.h"

// How a granule position counts time: samples at a rate, the first ones skipped.
struct GranuleClock {
  double rate = 0;
  std::int64_t skipped = 0;
};

struct OggCommentCodec {
  std::int32_t headSize = 0;          // bytes of the identification header read
  std::string_view commentMagic{};    // in front of the comments; may be empty
  // The clock of an identification header of the codec; nothing when it is none.
  std::function<std::optional<GranuleClock>(ByteSpan head)> clock{};
};

struct OggCommentTag {
  bool valid = false;          // the codec's identification header on the first page
  bool commentsSound = false;  // the comment header read whole, and every string inside it
  double duration = 0;
  audiotag fields;
};

// A file that cannot be opened reads as no stream of the codec.
OggCommentTag readOggCommentTag(const std::string& fileName, const OggCommentCodec& codec);
// None when the file cannot be opened, is no stream of the codec, or its comment header is not there whole.
std::optional<Tag> readOggCommentWholeTag(const std::string& fileName, const OggCommentCodec& codec);
// Applies the edit to the comment header; the other comments stay in order, and the binary data
// behind them when its first bit asks for that. False, the file untouched, when the comment header
// cannot be read whole, another stream is multiplexed with it, or the edit names a key that cannot
// be a comment name.
bool saveOggCommentTagEdit(const std::string& fileName, const OggCommentCodec& codec, const TagEdit& edit);
// Leaves the vendor string and the pictures, no other comment.
bool removeOggCommentTag(const std::string& fileName, const OggCommentCodec& codec);
