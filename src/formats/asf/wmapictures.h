// The pictures of an ASF file (.wma): WM/Picture attributes, in the extended content description or,
// when larger than 64 KiB, the metadata library.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/asf/wmaattributes.h"
#include "formats/common/picture.h"

// The pictures among the attributes that can be read, in their order.
std::vector<Picture> wmaPicturesOf(const std::vector<WmaAttribute>& attributes);
// Apply the edit, or make the pictures these, in the editor; saved by its flush. False when the
// editor refuses a change.
bool applyWmaPictureEdit(IWMHeaderInfo3& headerInfo, const PictureEdit& edit);
bool replaceWmaPictures(IWMHeaderInfo3& headerInfo, const std::vector<Picture>& pictures);
