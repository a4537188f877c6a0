// The pictures of an APE tag: binary items "Cover Art (Front)", "Cover Art (Back)", ... whose value is
// a file name, a zero byte and the image.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/picture.h"


// Drops from a tag's item bytes (count items) the covers the edit removes and appends the new front
// cover as a binary item.
void applyApePictureEdit(std::string& items, std::uint32_t& count, const PictureEdit& edit);

// Every cover item that can be read, in item order; a picture's description is the item's file name.
std::vector<Picture> readApePictures(std::string_view items, std::uint32_t count);
// Replaces the cover items with one binary item per picture, behind the other items; false when two
// pictures would take the same key (front, back, other), which a tag holds once.
bool replaceApePictures(std::string& items, std::uint32_t& count, const std::vector<Picture>& pictures);
