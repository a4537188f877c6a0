// The fields beyond the eight that the Extended page and the command line show and edit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct ExtendedTag {
  std::string AlbumArtist;
  std::string Disc;
  std::string Composer;
  std::string TrackTotal;

  bool operator==(const ExtendedTag&) const = default;
};

// The four field names in page order (as `show` prints them), their page labels and their
// command-line options, and access to a field by its position in that order.
extern const std::array<const char*, 4> ExtendedFieldNames;
extern const std::array<const char*, 4> ExtendedFieldLabels;
extern const std::array<const char*, 4> ExtendedFieldOptions;
// The keys of the whole tag the four show.
extern const std::array<const char*, 4> ExtendedFieldKeys;
std::string& extendedField(ExtendedTag& tag, std::size_t index);
const std::string& extendedField(const ExtendedTag& tag, std::size_t index);

// The total of a track text ("3/12" gives "12"); empty when it has none.
std::string trackTotalOfTagText(const std::string& text);
// The track text a tag holds for a number and a total: "3/12", "3" without a total, empty without a
// number (a total alone says nothing).
std::string trackTextWithTotal(std::uint32_t track, const std::string& total);
