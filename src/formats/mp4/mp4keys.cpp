/*
 * Maps between MP4 item atoms and tag keys through two constant tables, each searched from the
 * front. Native items are found by atom type or by key; a key without one is stored under a
 * freeform name. freeformKey and freeformName use the second table in opposite directions, so a
 * listed name that was read in another case is written back in the table's spelling.
 */
#include "formats/mp4/mp4keys.h"

#include <algorithm>
#include <array>

#include "formats/common/tag.h"

namespace {

using Kind = Mp4ItemKind;

// The literals are split where the letter behind \xA9 is a hex digit (A, a, c, d, e), since the
// escape would otherwise swallow it; "\xA9gen" needs no split. The lookups return pointers into
// this array, so callers never own or free them.
const std::array<Mp4NativeItem, 25> nativeItems = {{
    {"\xA9nam", "TITLE"},
    {"\xA9""ART", "ARTIST"},
    {"\xA9""alb", "ALBUM"},
    {"aART", "ALBUMARTIST"},
    {"trkn", "TRACKNUMBER", "TRACKTOTAL", Kind::pair},
    {"disk", "DISCNUMBER", "DISCTOTAL", Kind::pair},
    {"\xA9""day", "DATE"},
    {"\xA9gen", "GENRE"},
    {"gnre", "GENRE", {}, Kind::genreCode},
    {"\xA9""cmt", "COMMENT"},
    {"cprt", "COPYRIGHT"},
    {"\xA9wrt", "COMPOSER"},
    {"\xA9lyr", "LYRICS"},
    {"tmpo", "BPM", {}, Kind::integer16},
    {"cpil", "COMPILATION", {}, Kind::integer8},
    {"sonm", "TITLESORT"},
    {"soar", "ARTISTSORT"},
    {"soal", "ALBUMSORT"},
    {"soaa", "ALBUMARTISTSORT"},
    {"soco", "COMPOSERSORT"},
    {"\xA9grp", "GROUPING"},
    // The encoding tool is the software; the person or company who encoded has an atom of its own.
    {"\xA9too", "ENCODING"},
    {"\xA9""enc", "ENCODEDBY"},
    {"desc", "DESCRIPTION"},
    {"\xA9wrk", "WORK"},
}};

struct FreeformName {
  std::string_view name;
  std::string_view key;
};

// Names whose upper-cased form is not the key, or that are written in another case than the key's.
const std::array<FreeformName, 19> freeformNames = {{
    {"MusicBrainz Track Id", "MUSICBRAINZ_TRACKID"},
    {"MusicBrainz Album Id", "MUSICBRAINZ_ALBUMID"},
    {"MusicBrainz Artist Id", "MUSICBRAINZ_ARTISTID"},
    {"MusicBrainz Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID"},
    {"MusicBrainz Release Group Id", "MUSICBRAINZ_RELEASEGROUPID"},
    {"MusicBrainz Work Id", "MUSICBRAINZ_WORKID"},
    {"MusicBrainz Release Track Id", "MUSICBRAINZ_RELEASETRACKID"},
    {"MusicBrainz TRM Id", "MUSICBRAINZ_TRMID"},
    {"MusicBrainz Disc Id", "MUSICBRAINZ_DISCID"},
    {"MusicBrainz Album Status", "MUSICBRAINZ_ALBUMSTATUS"},
    {"MusicBrainz Album Type", "MUSICBRAINZ_ALBUMTYPE"},
    {"MusicBrainz Album Release Country", "RELEASECOUNTRY"},
    {"Acoustid Id", "ACOUSTID_ID"},
    {"Acoustid Fingerprint", "ACOUSTID_FINGERPRINT"},
    // The record label, which ID3v2 keeps as its publisher.
    {"LABEL", "PUBLISHER"},
    {"replaygain_track_gain", "REPLAYGAIN_TRACK_GAIN"},
    {"replaygain_track_peak", "REPLAYGAIN_TRACK_PEAK"},
    {"replaygain_album_gain", "REPLAYGAIN_ALBUM_GAIN"},
    {"replaygain_album_peak", "REPLAYGAIN_ALBUM_PEAK"},
}};

}  // namespace

const Mp4NativeItem* nativeItemOfAtom(std::string_view atom) {
  const auto found = std::find_if(nativeItems.begin(), nativeItems.end(), [atom](const Mp4NativeItem& item) { return item.atom == atom; });
  return found == nativeItems.end() ? nullptr : &*found;
}

const Mp4NativeItem* nativeItemOfKey(std::string_view key) {
  // Skipping genreCode makes GENRE find "\xA9gen" whatever the order of the table. A total shares
  // the item of its number: TRACKTOTAL finds "trkn" just as TRACKNUMBER does.
  const auto found = std::find_if(nativeItems.begin(), nativeItems.end(), [key](const Mp4NativeItem& item) {
    return item.kind != Kind::genreCode && (item.key == key || item.totalKey == key);
  });
  return found == nativeItems.end() ? nullptr : &*found;
}

std::string freeformKey(std::string_view name) {
  const std::string upper = tagKey(name);
  // Both sides pass through tagKey, so the case of the name does not matter: "label" gives
  // PUBLISHER.
  for (const FreeformName& known : freeformNames)
    if (tagKey(known.name) == upper) return std::string(known.key);
  return upper;
}

std::string freeformName(std::string_view key) {
  // The key is compared as it stands, so it must already be in upper case; PUBLISHER gives
  // "LABEL".
  for (const FreeformName& known : freeformNames)
    if (known.key == key) return std::string(known.name);
  return std::string(key);
}
