// The cover operations of the rows whose tags carry pictures, chosen by the file's extension.
#pragma once

#include <optional>
#include <string>

#include "formats/common/picture.h"

// True when the file's row reads and writes covers.
bool rowHasCovers(const std::string& fileName);
// The picture the panel shows: the front cover, else the first picture; nothing when there is none
// or the row has no covers.
std::optional<Picture> readFrontCover(const std::string& fileName);
// Applies the edit in one save of the tag, its fields kept; false on failure (the
// file is then as it was) or when the row has no covers.
bool saveCoverEdit(const std::string& fileName, const PictureEdit& edit);
