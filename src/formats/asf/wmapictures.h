// The pictures of an ASF file (.wma): WM/Picture attributes, in the extended content description or,
// when larger than 64 KiB, the metadata library.
#pragma once

#include <optional>
#include <string>

#include "formats/common/picture.h"

// The first front cover, else the first picture; nothing when there is none that can be read.
std::optional<Picture> readWmaFrontCover(const std::string& fileName);
// Applies the edit through the metadata editor's save; false on failure, the file then as it was.
bool saveWmaCover(const std::string& fileName, const PictureEdit& edit);
