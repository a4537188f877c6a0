// The unified keys of ASF attributes (.wma). Names compare without letter case; a string attribute of
// another name is a key of its own, its name upper-cased.
#pragma once

#include <string>
#include <string_view>

// WM/PartOfSet holds the disc number and total ("1/2").
bool isWmaDiscPair(std::u16string_view name);
// The unified key of any other attribute.
std::string wmaFieldKey(std::u16string_view name);
// Whether the name is one of the mapped ones, whose numbers (DWORD, QWORD, WORD, BOOL) are values too.
bool isMappedWmaName(std::u16string_view name);
// The attribute name a unified key takes when the file has no attribute of it yet.
std::u16string wmaAttributeNameFor(std::string_view key);
// Whether an attribute can hold the key: the track total has no place, and the attributes the editor
// computes from the file cannot be written.
bool wmaStoresKey(std::string_view key);
