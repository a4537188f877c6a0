// The keys of the items of an iTunes-style metadata list: the atoms other taggers write for the
// fields the formats share, and the names of the freeform ("----") items that hold the rest.
#pragma once

#include <string>
#include <string_view>

// How a native item stores its value.
enum class Mp4ItemKind {
  text,       // one UTF-8 data atom per value
  pair,       // a number and a total of 16 bits each ("trkn", "disk")
  integer16,  // "tmpo"
  integer8,   // "cpil"
  genreCode,  // "gnre": an ID3v1 genre number plus one
};

struct Mp4NativeItem {
  std::string_view atom;
  std::string_view key;
  std::string_view totalKey = {};  // the second number of a pair
  Mp4ItemKind kind = Mp4ItemKind::text;
};

// The native item of the atom type; none when the type has no key of ours.
const Mp4NativeItem* nativeItemOfAtom(std::string_view atom);
// The native item a save writes the key to ("gnre" is only read: a genre is written as text);
// none when the key goes into a freeform item.
const Mp4NativeItem* nativeItemOfKey(std::string_view key);

// The key of a freeform item's name: a unified one where taggers share the field
// ("MusicBrainz Album Id" -> MUSICBRAINZ_ALBUMID), else the name upper-cased.
std::string freeformKey(std::string_view name);
// The name a new freeform item of the key is written under.
std::string freeformName(std::string_view key);
