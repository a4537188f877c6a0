// The whole ID3v2 tag of a file under the unified keys: read from tags of versions 2.2, 2.3 and 2.4,
// and an edit saved as a version-2.3 tag that keeps every frame the edit does not name.
//
// Keys: the text frames by their unified names (other text frames by their identifiers), TRCK and
// TPOS as a number and a total, TYER with TDAT and TIME as one DATE, TXXX by its description. COMM,
// USLT and WXXX without a description are COMMENT, LYRICS and URL; one with a description is the key
// "COMMENT:<DESCRIPTION>" (and so on), which keeps iTunes' own comments apart from the user's. The
// other link frames keep their identifiers. Lists of people and frames that are not text hold no key.
#pragma once

#include <optional>
#include <string>

#include "formats/common/tag.h"
#include "formats/id3v2/id3v2.h"

// None when the file cannot be read, or its tag is of an unknown version, runs past the file, or a
// read error cut it short. A file without a tag has an empty one.
std::optional<Tag> readId3v2WholeTag(const std::string& fileName);
// The same of the tag at the location (one inside a container's chunk), which it must not run past.
std::optional<Tag> readId3v2WholeTagAt(const std::string& fileName, const ID3v2Location& location);

// False, the file untouched, when the old tag cannot be read whole or the new one cannot be written.
bool saveId3v2TagEdit(const std::string& fileName, const TagEdit& edit);
// The tag at the location read whole and edited: the old header and the frames of the new tag, for
// TID3v2::WriteTag or TID3v2::TagBytes. None when the old tag cannot be read whole.
std::optional<ID3v2TagInfo> editedId3v2Tag(const std::string& fileName, const ID3v2Location& location,
                                           const TagEdit& edit);
// Whether the edited tag is worth writing: the file had a tag, or the edit gives it frames.
bool id3v2EditWrites(const ID3v2TagInfo& edited);
