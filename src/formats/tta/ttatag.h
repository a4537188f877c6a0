// The tag of a TrueAudio file: the ID3v2 tag at its start. A file without one shows the APE tag at
// its end, else the ID3v1 tag there, as ffmpeg and older taggers leave them; its first save writes
// what it shows, changed by the edit, into a new ID3v2 tag in one write, and leaves the end tags as
// they are, so that nothing shown is lost. A removal strips the tags at both
// ends in one rewrite.
#pragma once

#include <optional>
#include <string>

#include "formats/common/tag.h"

// None when a tag that is there cannot be read whole.
std::optional<Tag> readTtaWholeTag(const std::string& fileName);
bool saveTtaTagEdit(const std::string& fileName, const TagEdit& edit);
bool removeTtaTag(const std::string& fileName);
