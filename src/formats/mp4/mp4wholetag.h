// The whole tag of an MP4 file (.m4a, .m4b, .mp4): every field of its item list under our keys and
// every picture, read and edited.
#pragma once

#include <optional>
#include <string>

#include "formats/common/tag.h"

// None when the file has no "moov", or the atoms on the way to its items could not all be walked.
std::optional<Tag> readMp4WholeTag(const std::string& fileName);

// Writes the items of the keys the edit names (and its pictures); every other item keeps its bytes
// and place. False, the file untouched, on failure, and when a value cannot be stored in its item
// (a BPM, track, disc or compilation that is no number it can hold).
bool saveMp4TagEdit(const std::string& fileName, const TagEdit& edit);
