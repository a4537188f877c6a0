// How Vorbis comment names map to the tag's keys: a name upper-cased is its key, but the other
// spellings of a field the formats share come under its one name.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The name of a "NAME=value" comment (before its first "="); none for a string without one.
std::optional<std::string_view> vorbisCommentName(std::string_view comment);
// What follows the first "=" of the comment; empty when it has none.
std::string_view vorbisCommentValue(std::string_view comment);

// The key a comment name comes under ("Album Artist" gives ALBUMARTIST).
std::string vorbisCommentKey(std::string_view name);
// The key of a text comment; none for a string without a name, and for the pictures
// (METADATA_BLOCK_PICTURE) and the old COVERART comments, which hold images, not text.
std::optional<std::string> vorbisFieldKey(std::string_view comment);

// Whether the key can be written as a comment name: not empty, printable ASCII up to '}' without
// "=", and not the name of the picture comments.
bool vorbisStoresKey(std::string_view key);

// Fields whose total a comment may hold behind its number ("02/10").
struct VorbisCountPair {
  std::string_view number;
  std::string_view total;
};
extern const std::array<VorbisCountPair, 2> VorbisCountPairs;
