/*
 * Translates between frame identifiers and unified keys by searching constant tables in both
 * directions. Several identifiers may share one key; on the way back the first row with that key
 * decides, so the order of rows matters. Names found in no table fall through to a default: the
 * identifier, description or key itself, or an empty result. The functions keep no state between
 * calls and compare names exactly, except descriptions, which go through tagKey first.
 */
#include "formats/id3v2/id3v2keys.h"

#include <algorithm>
#include <array>
#include <utility>

#include "formats/common/tag.h"

namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Text frames with a unified name. The sort and compilation frames are iTunes' own, which it writes
// into version-2.3 tags as well; the version-2.4 ones go to a TXXX of their key there.
constexpr std::array textFrames = {
    Pair{"TIT2", "TITLE"},          Pair{"TPE1", "ARTIST"},          Pair{"TALB", "ALBUM"},
    Pair{"TPE2", "ALBUMARTIST"},    Pair{"TCON", "GENRE"},           Pair{"TCOP", "COPYRIGHT"},
    Pair{"TCOM", "COMPOSER"},       Pair{"TEXT", "LYRICIST"},        Pair{"TPE3", "CONDUCTOR"},
    Pair{"TPE4", "REMIXER"},        Pair{"TPUB", "PUBLISHER"},       Pair{"TENC", "ENCODEDBY"},
    Pair{"TSSE", "ENCODING"},       Pair{"TBPM", "BPM"},             Pair{"TCMP", "COMPILATION"},
    Pair{"TSOT", "TITLESORT"},      Pair{"TSOP", "ARTISTSORT"},      Pair{"TSOA", "ALBUMSORT"},
    Pair{"TSO2", "ALBUMARTISTSORT"}, Pair{"TSOC", "COMPOSERSORT"},   Pair{"TIT3", "SUBTITLE"},
    Pair{"TIT1", "GROUPING"},       Pair{"TLAN", "LANGUAGE"},        Pair{"TSRC", "ISRC"},
    Pair{"TMED", "MEDIA"},          Pair{"TKEY", "INITIALKEY"},      Pair{"TOPE", "ORIGINALARTIST"},
    Pair{"TOAL", "ORIGINALALBUM"},  Pair{"TOLY", "ORIGINALLYRICIST"},
    // Version 2.4 only.
    Pair{"TMOO", "MOOD"},           Pair{"TSST", "DISCSUBTITLE"},    Pair{"TDRL", "RELEASEDATE"},
    Pair{"TDTG", "TAGGINGDATE"},    Pair{"TDEN", "ENCODINGTIME"},    Pair{"TPRO", "PRODUCEDNOTICE"},
    // Held with a second key or merged with other frames; their callers write them.
    Pair{"TRCK", "TRACKNUMBER"},    Pair{"TPOS", "DISCNUMBER"},      Pair{"TYER", "DATE"},
    Pair{"TDAT", "DATE"},           Pair{"TIME", "DATE"},            Pair{"TDRC", "DATE"},
    Pair{"TORY", "ORIGINALDATE"},   Pair{"TDOR", "ORIGINALDATE"}};

// Checked only after textFrames has given a row, so an identifier must stand in both tables to be
// refused. TDRC and TDOR share their keys with the earlier TYER and TORY rows, which the search
// meets first.
constexpr std::array version24Only = {"TMOO", "TSST", "TDRL", "TDTG", "TDEN", "TPRO", "TDRC", "TDOR"};

// The text frames of version 2.3 (and iTunes' additions) that may be written under their own
// identifier as the key.
constexpr std::array version23TextFrames = {
    "TALB", "TBPM", "TCMP", "TCOM", "TCON", "TCOP", "TDAT", "TDLY", "TENC", "TEXT", "TFLT", "TIME", "TIT1",
    "TIT2", "TIT3", "TKEY", "TLAN", "TLEN", "TMED", "TOAL", "TOFN", "TOLY", "TOPE", "TORY", "TOWN", "TPE1",
    "TPE2", "TPE3", "TPE4", "TPOS", "TPUB", "TRCK", "TRDA", "TRSN", "TRSO", "TSIZ", "TSO2", "TSOA", "TSOC",
    "TSOP", "TSOT", "TSRC", "TSSE", "TYER"};

constexpr std::array linkFrames = {"WCOM", "WCOP", "WOAF", "WOAR", "WOAS", "WORS", "WPAY", "WPUB"};

// User texts whose descriptions are not simply their keys, as MusicBrainz Picard writes them.
constexpr std::array userTexts = {
    Pair{"MusicBrainz Track Id", "MUSICBRAINZ_TRACKID"},
    Pair{"MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID"},
    Pair{"MusicBrainz Artist Id", "MUSICBRAINZ_ARTISTID"},
    Pair{"MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID"},
    Pair{"MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID"},
    Pair{"MusicBrainz Work Id", "MUSICBRAINZ_WORKID"},
    Pair{"MusicBrainz Release Track Id", "MUSICBRAINZ_RELEASETRACKID"},
    Pair{"MusicBrainz TRM Id", "MUSICBRAINZ_TRMID"},
    Pair{"MusicBrainz Disc Id", "MUSICBRAINZ_DISCID"},
    Pair{"MusicBrainz Album Status", "MUSICBRAINZ_ALBUMSTATUS"},
    Pair{"MusicBrainz Album Type", "MUSICBRAINZ_ALBUMTYPE"},
    Pair{"MusicBrainz Album Release Country", "RELEASECOUNTRY"},
    Pair{"Acoustid Id", "ACOUSTID_ID"},
    Pair{"Acoustid Fingerprint", "ACOUSTID_FINGERPRINT"}};

// A TXXX without a description.
constexpr std::string_view bareUserTextKey = "TXXX";

constexpr std::array describedFrames = {Pair{"COMM", "COMMENT"}, Pair{"USLT", "LYRICS"}, Pair{"WXXX", "URL"}};

// The tables hold character pointers; comparing them with a string_view compares the text, not the
// addresses.
template <typename Table>
bool contains(const Table& table, std::string_view name) {
  return std::find(table.begin(), table.end(), name) != table.end();
}

}  // namespace

// TYER, TDAT, TIME and TDRC all give DATE, so the key alone no longer says which frame a value
// came from.
std::string textFrameKey(std::string_view identifier) {
  for (const auto& [frame, key] : textFrames)
    if (frame == identifier) return std::string(key);
  return std::string(identifier);
}

// DATE gives TYER, the first row with that key, and MOOD gives nothing because TMOO is refused.
// TDLY has no unified name and gives itself, while TIT2 used as a key gives nothing, since its
// text belongs under TITLE.
std::optional<std::string> version23TextFrame(std::string_view key) {
  for (const auto& [frame, unified] : textFrames)
    if (unified == key) {
      if (contains(version24Only, frame)) return std::nullopt;
      return std::string(frame);
    }
  // A frame of no unified name is its own key.
  if (contains(version23TextFrames, key) && textFrameKey(key) == key) return std::string(key);
  return std::nullopt;
}

std::string userTextKey(std::string_view description) {
  if (description.empty()) return std::string(bareUserTextKey);
  // Both sides of the comparison are upper-cased, so "acoustid id" still finds ACOUSTID_ID, and
  // "My Note", which is in no row, becomes MY NOTE.
  const std::string upper = tagKey(description);
  for (const auto& [spelled, key] : userTexts)
    if (tagKey(spelled) == upper) return std::string(key);
  return upper;
}

// Reverses userTextKey for the listed keys, restoring the mixed-case spelling; RELEASECOUNTRY
// becomes "MusicBrainz Album Release Country". Another key serves as its own description, and TXXX
// gives an empty one.
std::string userTextDescription(std::string_view key) {
  if (key == bareUserTextKey) return {};
  for (const auto& [spelled, unified] : userTexts)
    if (unified == key) return std::string(spelled);
  return std::string(key);
}

bool isLinkFrame(std::string_view identifier) { return contains(linkFrames, identifier); }

// COMM with description "abc" gives COMMENT:ABC, and without one COMMENT. An identifier outside
// the table gives an empty string.
std::string describedFrameKey(std::string_view identifier, std::string_view description) {
  for (const auto& [frame, key] : describedFrames)
    if (frame == identifier) return description.empty() ? std::string(key) : std::string(key) + ':' + tagKey(description);
  return {};
}

std::optional<DescribedKey> describedKeyOf(std::string_view key) {
  for (const auto& [frame, bare] : describedFrames) {
    if (key == bare) return DescribedKey{std::string(frame), {}};
    // The size test demands at least one character behind the colon, so "COMMENT:" matches nothing
    // here. Only the colon right after the bare key separates: "URL:A:B" gives WXXX with the
    // description "A:B".
    if (key.size() > bare.size() + 1 && key.substr(0, bare.size()) == bare && key[bare.size()] == ':')
      return DescribedKey{std::string(frame), std::string(key.substr(bare.size() + 1))};
  }
  return std::nullopt;
}
