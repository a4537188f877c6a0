// The tag of an Ogg Speex file: the comments of its second packet (no magic in front of them), their
// pictures, the play time from the last granule position at the rate of the Speex header.
#pragma once

#include <optional>
#include <string>

#include "formats/ogg/oggcommentstream.h"

OggCommentTag readSpeexTag(const std::string& fileName);
std::optional<Tag> readSpeexWholeTag(const std::string& fileName);
bool saveSpeexTagEdit(const std::string& fileName, const TagEdit& edit);
bool removeSpeexTag(const std::string& fileName);
