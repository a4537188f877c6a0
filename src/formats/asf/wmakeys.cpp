/*
 * Translates between ASF attribute names and unified keys in both directions through one table.
 * Reading goes from name to key and ignores letter case; writing goes from key to name and
 * compares exactly, so callers pass a key already unified by tagKey. The disc pair sits outside
 * the table because one attribute answers to two keys. A name or key the table lacks is carried
 * over as itself.
 */
#include "formats/asf/wmakeys.h"

#include <algorithm>

#include "formats/common/numberpair.h"
#include "formats/common/tag.h"
#include "platform/text.h"

namespace {

struct WmaKeyName {
  std::string_view name;
  std::string_view key;
};
// Serves both directions, and the first match wins in either, so a name or a key entered twice
// would leave the later row unreachable.
constexpr WmaKeyName keyNames[] = {
    {"Title", "TITLE"},
    {"Author", "ARTIST"},
    {"WM/AlbumTitle", "ALBUM"},
    {"WM/AlbumArtist", "ALBUMARTIST"},
    {"WM/TrackNumber", "TRACKNUMBER"},
    {"WM/Year", "DATE"},
    {"WM/Genre", "GENRE"},
    {"Description", "COMMENT"},
    {"Copyright", "COPYRIGHT"},
    {"WM/Composer", "COMPOSER"},
    {"WM/Writer", "LYRICIST"},
    {"WM/Conductor", "CONDUCTOR"},
    {"WM/ModifiedBy", "REMIXER"},
    {"WM/Publisher", "PUBLISHER"},
    {"WM/EncodedBy", "ENCODEDBY"},
    {"WM/EncodingSettings", "ENCODING"},
    {"WM/BeatsPerMinute", "BPM"},
    {"WM/Lyrics", "LYRICS"},
    {"WM/IsCompilation", "COMPILATION"},
    {"WM/TitleSortOrder", "TITLESORT"},
    {"WM/ArtistSortOrder", "ARTISTSORT"},
    {"WM/AlbumSortOrder", "ALBUMSORT"},
    {"WM/AlbumArtistSortOrder", "ALBUMARTISTSORT"},
    {"WM/ComposerSortOrder", "COMPOSERSORT"},
    {"WM/SubTitle", "SUBTITLE"},
    {"WM/ContentGroupDescription", "GROUPING"},
    {"WM/Mood", "MOOD"},
    {"WM/Language", "LANGUAGE"},
    {"WM/ISRC", "ISRC"},
    {"WM/Barcode", "BARCODE"},
    {"WM/CatalogNo", "CATALOGNUMBER"},
    {"WM/Media", "MEDIA"},
    {"WM/OriginalReleaseYear", "ORIGINALDATE"},
    {"MusicBrainz/Track Id", "MUSICBRAINZ_TRACKID"},
    {"MusicBrainz/Album Id", "MUSICBRAINZ_ALBUMID"},
    {"MusicBrainz/Artist Id", "MUSICBRAINZ_ARTISTID"},
    {"MusicBrainz/Album Artist Id", "MUSICBRAINZ_ALBUMARTISTID"},
    {"MusicBrainz/Release Group Id", "MUSICBRAINZ_RELEASEGROUPID"},
    {"MusicBrainz/Work Id", "MUSICBRAINZ_WORKID"},
    {"MusicBrainz/Release Track Id", "MUSICBRAINZ_RELEASETRACKID"},
    {"MusicBrainz/TRM Id", "MUSICBRAINZ_TRMID"},
    {"MusicBrainz/Disc Id", "MUSICBRAINZ_DISCID"},
    {"MusicBrainz/Album Status", "MUSICBRAINZ_ALBUMSTATUS"},
    {"MusicBrainz/Album Type", "MUSICBRAINZ_ALBUMTYPE"},
    {"MusicBrainz/Album Release Country", "RELEASECOUNTRY"},
    {"Acoustid/Id", "ACOUSTID_ID"},
    {"Acoustid/Fingerprint", "ACOUSTID_FINGERPRINT"},
};
constexpr std::string_view discPairName = "WM/PartOfSet";
// Derived by the editor from the file's own objects.
constexpr const char* computedNames[] = {"Duration", "Bitrate", "FileSize", "Is_Protected"};

// Points into the static table, so the result stays valid; null means the name is not mapped. The
// disc pair also gives null here and is tested separately.
const WmaKeyName* keyNameOf(std::u16string_view name) {
  const std::string text = utf16ToAnsi(name);
  for (const WmaKeyName& keyName : keyNames)
    if (equalsIgnoringAsciiCase(text, keyName.name)) return &keyName;
  return nullptr;
}

std::u16string wide(std::string_view text) { return ansiToUtf16(text); }

}  // namespace

bool isWmaDiscPair(std::u16string_view name) { return equalsIgnoringAsciiCase(utf16ToAnsi(name), discPairName); }

// "wm/year" gives DATE through the table; a name without a row goes through tagKey instead.
std::string wmaFieldKey(std::u16string_view name) {
  const WmaKeyName* keyName = keyNameOf(name);
  return keyName != nullptr ? std::string(keyName->key) : tagKey(utf16ToAnsi(name));
}

bool isMappedWmaName(std::u16string_view name) { return keyNameOf(name) != nullptr || isWmaDiscPair(name); }

// Both halves of the disc pair lead to the same attribute, so a caller has to merge the number and
// the total before writing.
std::u16string wmaAttributeNameFor(std::string_view key) {
  if (key == discPairKeys.number || key == discPairKeys.total) return wide(discPairName);
  for (const WmaKeyName& keyName : keyNames)
    if (key == keyName.key) return wide(keyName.name);
  return ansiToUtf16(key);
}

// The test runs on the attribute name the key would get, not on the key: DURATION has no row,
// stays DURATION and then equals "Duration" without regard to case, so it is refused.
bool wmaStoresKey(std::string_view key) {
  const std::string unified = tagKey(key);
  if (unified.empty() || unified == trackPairKeys.total) return false;
  const std::string name = utf16ToAnsi(wmaAttributeNameFor(unified));
  return std::none_of(std::begin(computedNames), std::end(computedNames),
                      [&](const char* computed) { return equalsIgnoringAsciiCase(name, computed); });
}
