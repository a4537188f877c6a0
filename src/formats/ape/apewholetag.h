// The whole APE tag: every text item under its unified key, several values separated by zero bytes
// in one item, and the cover pictures; binary and external-locator items are no keys and stay as
// they are.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/common/tag.h"

// None when the footer cannot be read or the items do not fill the tag exactly; a file without a
// tag gives an empty one.
std::optional<Tag> readApeWholeTag(const std::string& fileName);
// Replaces the items of the keys the edit names (in the place of the first, the file's spelling of
// the key kept; new ones behind the others), every other item kept byte for byte and in its order.
// False, the file untouched, when the tag cannot be read whole or the edit cannot be stored whole.
bool saveApeTagEdit(const std::string& fileName, const TagEdit& edit);
// Whether an item can hold the key.
bool apeStoresKey(std::string_view key);
