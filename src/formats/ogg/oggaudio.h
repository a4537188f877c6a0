// The audio of an Ogg stream as a save must keep it: its packets, not its pages. A comment header that
// grows moves and renumbers the pages behind it (new sequence numbers and checksums), while the
// bytes of their bodies stay.
#pragma once

#include <optional>

#include "formats/common/audioregion.h"

// The bytes of the page bodies that hold the packets behind the first stream's header packets (three
// for Vorbis, two for Opus), the bodies of other streams' pages, and whatever follows the last page
// that reads as one. Page headers are no part of it. Never nothing: an unreadable page ends the walk.
std::optional<AudioRegion> oggAudioRegion(InputFile& file, int headerPackets);

// Vorbis has three header packets (identification, comments, setup), Opus and Speex two (head,
// comments); the extra headers a Speex header may announce stay as they are, as audio.
inline std::optional<AudioRegion> vorbisAudioRegion(InputFile& file) { return oggAudioRegion(file, 3); }
inline std::optional<AudioRegion> opusAudioRegion(InputFile& file) { return oggAudioRegion(file, 2); }
inline std::optional<AudioRegion> speexAudioRegion(InputFile& file) { return oggAudioRegion(file, 2); }
