// The frames of an old tag that a save carries over, in the form a version-2.3 tag holds them.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/id3v2/id3v2.h"

struct FrameHeader;

struct Version23Frame {
  std::string identifier;
  unsigned char status = 0, format = 0;  // the two flag bytes
  std::string content;                   // behind the header: a group byte first when grouped
};

// How a frame that version 2.3 cannot hold as it is gets converted. The panel's save joins several
// values with "/" and drops the version-2.4 text frames that version 2.3 lacks; the whole tag's save
// keeps the values apart (NUL-separated) and turns those frames into TXXX frames under their key.
enum class KeptFrameForm { panelSave, wholeTag };

// Walks the old tag whose header is in info, handing each frame (header, content as stored) to visit
// with the version-2.3 frames that hold it (none when it has no such form), and whether a save
// discards it. True when there is no tag to walk; false when a read error ended the walk.
using Version23FrameVisitor = std::function<void(const FrameHeader& frame, std::string_view content,
                                                 std::vector<Version23Frame>& frames, bool discarded)>;
bool forEachVersion23Frame(const std::string& fileName, const ID3v2TagInfo& info, KeptFrameForm form,
                           const Version23FrameVisitor& visit);
// Adds a converted frame behind the kept ones: a text frame stands once in a tag (the first one
// stays), lists of people merge into one.
void addKeptFrame(std::vector<Version23Frame>& kept, Version23Frame frame);
// A date as the version-2.3 frames that hold it: TYER, TDAT and TIME when they hold it whole (a year,
// a day, a minute), else TYER with the text as it is, so that nothing of it is lost.
std::vector<std::pair<std::string, std::string>> version23DateFrames(const std::vector<std::string>& dates);
// The version-2.3 identifier of a version-2.2 frame; empty when it has none.
std::string version23Identifier(std::string_view version22Identifier);

// Walks the old tag whose header is in info. The frames the save keeps go, as version-2.3 frames,
// into info.keptFrames; the COMM and WXXX frames the reader shows go into info.shownComment and
// info.shownURL, for the save to replace. The frames named in dropped are not carried. False when
// the old tag cannot be read.
bool collectKeptFrames(const std::string& fileName, ID3v2TagInfo& info, const std::set<std::string_view>& dropped = {});
