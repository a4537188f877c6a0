// The length of a Musepack stream: from the stream header of version 7, or from the stream header
// packet of version 8.
#pragma once

#include <optional>

#include "analysis/streamlength.h"

// The stream is looked for behind the ID3v2 tags at the start. Nothing when the file holds neither header, or the
// header states no length.
std::optional<StreamLength> readMusepackLength(InputFile& file);
