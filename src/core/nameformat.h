// Format strings of the album tools: text with %key% standing for a tag key (any unified name, in any
// case) and %_% for a part of a name that is read over; "%%" is one percent sign. The same format
// writes a tag into a name and reads a name back into keys.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/tag.h"

struct NameFormat {
  struct Piece {
    enum class Kind { text, key, skip };
    Kind kind = Kind::text;
    std::string text;  // the literal text, or the upper-case key
  };
  std::vector<Piece> pieces;

  bool hasSkip() const;
  // How many folders upward the format reaches: the number of '/' in its text.
  std::size_t folderDepth() const;
};

// The parsed format, or nothing with the reason in error.
std::optional<NameFormat> parseNameFormat(std::string_view format, std::string& error);

// Each key's text for a name: its values joined by ", ", passed through cleanValue; track and disc
// numbers with at least two digits. %_% gives nothing.
std::string formatTag(const NameFormat& format, const Tag& tag,
                      const std::function<std::string(const std::string&)>& cleanValue);

// The keys the format reads from the text, trimmed, or nothing when the text does not match. Each
// part takes as little as it can, so a separator inside a value goes to the part that comes later;
// number keys take digits only. A part that reads nothing is left out.
std::optional<std::vector<TagField>> matchNameFormat(const NameFormat& format, std::string_view text);
