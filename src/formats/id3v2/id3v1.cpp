/*
 * Reads the last 128 bytes of a file into a fixed buffer and cuts the tag's fields out of it by
 * offset. ReadTag resets the object first, so after a failure or without a tag the getters give
 * the defaults, not the previous file's values.
 */
#include "formats/id3v2/id3v1.h"

#include <array>
#include <string_view>

#include "platform/files.h"
#include "platform/text.h"

namespace {

constexpr std::int32_t tagLength = 128;

// A fixed-width field loses its trailing padding (codes 0 to 32) only; leading blanks and inner
// zero bytes are part of what the tagger wrote.
std::string fieldText(const std::array<unsigned char, tagLength>& tag, std::size_t offset,
                      std::size_t length) {
  std::string_view field(reinterpret_cast<const char*>(tag.data()) + offset, length);
  while (!field.empty() && static_cast<unsigned char>(field.back()) <= 32) field.remove_suffix(1);
  return eightBitToAnsi(field);
}

}  // namespace

// Genre 255 lies outside the genre list, so genreName gives an empty name for it.
void TID3v1::ResetData() {
  exists_ = false;
  tagVersion_ = 1;
  title_.clear();
  artist_.clear();
  album_.clear();
  year_.clear();
  comment_.clear();
  track_ = 0;
  genreIndex_ = 255;
}

bool TID3v1::ReadTag(const std::string& fileName) {
  ResetData();
  std::array<unsigned char, tagLength> tag{};
  {
    InputFile file;
    if (!file.open(fileName) || file.size() < tagLength ||
        !file.readAt(file.size() - tagLength, tag.data(), tagLength))
      return false;
  }
  if (tag[0] != 'T' || tag[1] != 'A' || tag[2] != 'G') return true;

  exists_ = true;
  // Version 1.1 takes the comment's last two bytes: a zero or blank at 125 as separator, the track
  // at 126. Bytes 0 and 7 there mean track 7, and the comment shrinks to 28 bytes.
  const bool version11 = (tag[125] == 0 && tag[126] != 0) || (tag[125] == ' ' && tag[126] != ' ');
  tagVersion_ = version11 ? 2 : 1;
  title_ = fieldText(tag, 3, 30);
  artist_ = fieldText(tag, 33, 30);
  album_ = fieldText(tag, 63, 30);
  year_ = fieldText(tag, 93, 4);
  comment_ = fieldText(tag, 97, version11 ? 28 : 30);
  if (version11) track_ = tag[126];
  genreIndex_ = tag[127];
  return true;
}
