// The audio of an MP3 or Monkey's Audio file: behind the ID3v2 tags at its start and in front of the
// APE, Lyrics3 and ID3v1 tags at its end, whatever their order there.
#pragma once

#include <optional>

#include "formats/common/audioregion.h"

// Nothing when a read fails.
std::optional<AudioRegion> framedAudioRegion(InputFile& file);
