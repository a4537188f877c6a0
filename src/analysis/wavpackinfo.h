// The length of a WavPack stream from the header of its first block.
#pragma once

#include <optional>

#include "analysis/streamlength.h"

// The first block is looked for behind the ID3v2 tags at the start, within 64 KiB. Nothing when there is
// no block, its header states no total (a stream written without knowing its end) or no rate.
std::optional<StreamLength> readWavPackLength(InputFile& file);
