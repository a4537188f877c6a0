// The tag of an Ogg Opus file: the OpusTags header's comments, their pictures, the play time from
// the last granule position; the header rewritten over as many pages as it takes.
#pragma once

#include <optional>
#include <string>

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"
#include "formats/common/tag.h"

struct OpusTag {
  bool valid = false;          // an Opus identification header on the first page
  bool commentsSound = false;  // the comment header read whole, and every string inside it
  double duration = 0;
  audiotag fields;
};

// A file that cannot be opened reads as no Opus stream.
OpusTag readOpusTag(const std::string& fileName);

// None when the file cannot be opened, is no Opus stream, or its comment header is not there whole.
std::optional<Tag> readOpusWholeTag(const std::string& fileName);
// Applies the edit to the comment header; the other comments stay in order, and the binary data
// behind them when its first bit asks for that. False, the file untouched, when the comment header
// cannot be read whole, another stream is multiplexed with it, or the edit names a key that cannot
// be a comment name.
bool saveOpusTagEdit(const std::string& fileName, const TagEdit& edit);
// Leaves the vendor string and the pictures, no other comment.
bool removeOpusTag(const std::string& fileName);
