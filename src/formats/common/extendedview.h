// The Extended page's four fields as a view over the whole tag, so that a row's extended read and save
// are its whole-tag read and save.
#pragma once

#include "formats/common/extendedtag.h"
#include "formats/common/tag.h"

// The first values of ALBUMARTIST and COMPOSER, the disc as "1/2", the first TRACKTOTAL; trimmed.
ExtendedTag extendedTagOf(const Tag& tag);
// The edit that writes the four, trimmed: each key named, an empty field removing it; the disc as its
// number and total. The track total is left out when it is empty and the row has no place for one.
TagEdit extendedTagEdit(const ExtendedTag& tag, bool storesTrackTotal);
