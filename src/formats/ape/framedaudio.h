// The audio of an MP3 or Monkey's Audio file: behind the ID3v2 tags at its start and in front of the
// APE, Lyrics3 and ID3v1 tags at its end, whatever their order there.
#pragma once

#include <optional>

#include "formats/common/audioregion.h"

// Where tags that claim to overlap part in a damaged file, the end that the row's saves change is
// read within what the other end leaves, so that a save there cannot move the other end's limit: an
// ID3v2 tag said to end past the file's end is no tag, until an APE tag appended behind it would
// make it one. Nothing when a read fails.
// The MP3 row writes the ID3v2 tag at the start: the tags at the end lie behind it.
std::optional<AudioRegion> mp3AudioRegion(InputFile& file);
// The ".ape" row writes the APE tag at the end: the ID3v2 tags at the start lie in front of it.
std::optional<AudioRegion> monkeyAudioRegion(InputFile& file);
