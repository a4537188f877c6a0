// The audio of a file framed by tags (MP3, Monkey's Audio, WavPack, Musepack, TrueAudio): behind the
// ID3v2 tags at its start and in front of the APE, Lyrics3 and ID3v1 tags at its end, whatever their
// order there.
#pragma once

#include <optional>

#include "formats/common/audioregion.h"

// Where tags that claim to overlap part in a damaged file, the end that the row's saves change is
// read within what the other end leaves, so that a save there cannot move the other end's limit: an
// ID3v2 tag said to end past the file's end is no tag, until an APE tag appended behind it would
// make it one. Nothing when a read fails.
// The rows that write the ID3v2 tag at the start (.mp3, .tta): the tags at the end lie behind it.
std::optional<AudioRegion> id3v2TaggedAudioRegion(InputFile& file);
// The rows that write the APE tag at the end (.ape, .wv, .mpc): the ID3v2 tags at the start lie in
// front of it.
std::optional<AudioRegion> apeTaggedAudioRegion(InputFile& file);
