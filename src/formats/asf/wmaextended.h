// The album artist, part of the set and composer of a Windows Media file (.wma).
#pragma once

#include <optional>
#include <string>

#include "formats/common/extendedtag.h"

// From the WM/AlbumArtist, WM/PartOfSet and WM/Composer attributes; the track total stays empty, the
// format having no place for it. Nothing when the file's header cannot be read.
std::optional<ExtendedTag> readWmaExtended(const std::string& fileName);
// Writes the three attributes through the metadata editor, every other attribute kept; false on
// failure, and for a track total, which the file could not hold.
bool saveWmaExtended(const std::string& fileName, const ExtendedTag& tag);
