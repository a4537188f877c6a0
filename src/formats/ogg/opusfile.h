// The tag of an Ogg Opus file: the OpusTags header's comments, their pictures, the play time from
// the last granule position at 48 kHz after the pre-skip.
#pragma once

#include <optional>
#include <string>

#include "formats/ogg/oggcommentstream.h"

OggCommentTag readOpusTag(const std::string& fileName);
std::optional<Tag> readOpusWholeTag(const std::string& fileName);
bool saveOpusTagEdit(const std::string& fileName, const TagEdit& edit);
bool removeOpusTag(const std::string& fileName);
