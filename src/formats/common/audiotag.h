// The eight tag fields exchanged between the window and the formats, and the conversions around them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct audiotag {
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Track;
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Copyright;

  bool operator==(const audiotag&) const = default;
};

void cleartag(audiotag& tag);

// The eight field names in panel order, the keys of the whole tag they show, and access to a field by
// its position in that order.
extern const std::array<const char*, 8> AudiotagFieldNames;
extern const std::array<const char*, 8> AudiotagFieldKeys;
std::string& audiotagField(audiotag& tag, std::size_t index);
const std::string& audiotagField(const audiotag& tag, std::size_t index);

// Stored track number to panel text: 0 is no track.
std::string trackText(std::uint32_t track);
// Panel text to track number: 0 when the text is no whole number or below 1.
std::int32_t trackNumberFromEdit(const std::string& text);
// Track text of a tag ("3/12") to its number: the part before the first "/", 0 when it is no number.
std::int32_t trackNumberOfTagText(const std::string& text);

// The extension of a file name from its last "." on, lower-cased; empty when there is no dot.
std::string lowerExtension(const std::string& fileName);
