// The pictures of an APE tag: binary items "Cover Art (Front)", "Cover Art (Back)", ... whose value is
// a file name, a zero byte and the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/common/picture.h"

// The front cover, else the first cover item; nothing when there is none that can be read.
std::optional<Picture> readApeFrontCover(const std::string& fileName);

// Drops from a tag's item bytes (count items) the covers the edit removes and appends the new front
// cover as a binary item.
void applyApePictureEdit(std::string& items, std::uint32_t& count, const PictureEdit& edit);
