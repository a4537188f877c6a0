// The whole tag of an ASF file (.wma): the attributes of stream 0 through the metadata editor, one
// attribute per value, and the WM/Picture pictures. Binary attributes, and numbers under names of
// no unified key, are no keys and stay as they are.
#pragma once

#include <optional>
#include <string>

#include "formats/common/tag.h"

// None when the editor cannot open the file or read one of its attributes.
std::optional<Tag> readWmaWholeTag(const std::string& fileName);
// Gives the keys the edit names their values, the attributes already there changed in place (their
// type kept where the value fits it, the name's spelling and language kept), surplus ones deleted,
// new ones added; every other attribute stays. A new track number that is a number is a DWORD.
// False, the file untouched, when a named key has no place (a track total) or the editor refuses a
// change.
bool saveWmaTagEdit(const std::string& fileName, const TagEdit& edit);
