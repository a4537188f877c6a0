// The frames of an old tag that a save carries over, in the form a version-2.3 tag holds them.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "formats/id3v2/id3v2.h"

// Walks the old tag whose header is in info. The frames the save keeps go, as version-2.3 frames,
// into info.keptFrames; the COMM and WXXX frames the reader shows go into info.shownComment and
// info.shownURL, for the save to replace. The frames named in dropped are not carried. False when
// the old tag cannot be read.
bool collectKeptFrames(const std::string& fileName, ID3v2TagInfo& info, const std::set<std::string_view>& dropped = {});
