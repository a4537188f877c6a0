// The unified keys of APE items. Item keys compare without letter case; a key of its own is the
// item's key upper-cased.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/common/numberpair.h"

// The two keys an item of a number and its total holds ("Track" 3/12, "Disc" 1/2); nothing for others.
std::optional<NumberPairKeys> apeNumberPairOf(std::string_view itemKey);
// The unified key of any other item.
std::string apeFieldKey(std::string_view itemKey);
// The item key a unified key takes when the tag has no item of it yet.
std::string apeItemKeyFor(std::string_view key);
// Whether an item of that key may stand in an APE tag: 2 to 255 printable ASCII characters, and
// none of the words that would be taken for the start of another tag.
bool isApeItemKey(std::string_view itemKey);
