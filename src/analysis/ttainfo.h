// The length of a TrueAudio stream from its TTA1 header.
#pragma once

#include <optional>

#include "analysis/streamlength.h"

// The header is looked for right behind the ID3v2 tags at the start. Nothing when it is not there or
// states no length.
std::optional<StreamLength> readTrueAudioLength(InputFile& file);
