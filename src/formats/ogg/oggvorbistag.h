// The tag of an Ogg Vorbis file as the comment header holds it: the whole tag and its edit, and the
// front cover.
#pragma once

#include <optional>
#include <string>

#include "formats/common/picture.h"
#include "formats/common/tag.h"

// None when the file cannot be opened, is no Ogg Vorbis stream, or its comment header is not there whole.
std::optional<Tag> readOggWholeTag(const std::string& fileName);
// Applies the edit to the comment header; false, the file untouched, when it cannot be read whole
// or the edit names a key that cannot be a comment name.
bool saveOggTagEdit(const std::string& fileName, const TagEdit& edit);

