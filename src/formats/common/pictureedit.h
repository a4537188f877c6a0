// Which of a tag's pictures a picture edit touches, the same for every format.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/common/picture.h"

// Of a tag's pictures given by their types in file order, those the edit removes: every front
// cover, or (removing what the panel shows) the first picture when none is marked front.
std::vector<bool> picturesRemovedBy(const PictureEdit& edit, const std::vector<std::uint8_t>& types);

// A tag's pictures after the edit: the removed ones gone, a new front cover behind the rest.
std::vector<Picture> picturesAfter(const PictureEdit& edit, const std::vector<Picture>& pictures);

// The picture the panel shows: the first front cover, else the first picture (0 when there is none).
std::size_t shownPictureIndex(const std::vector<std::uint8_t>& types);
