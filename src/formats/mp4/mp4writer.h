// Writing the tag of an MP4 file: a new "ilst" in place of the old one, through the safe save.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/mp4/mp4atoms.h"

// The body of the new "ilst", made from the bytes of "moov" and the items the file holds now
// (positions in those bytes); none refuses the save.
using Mp4IlstBuilder = std::function<std::optional<ByteBuffer>(ByteSpan moov, const std::vector<Mp4Atom>& items)>;

// Reads the file's tag and writes the list the builder makes of it. False, the file untouched, when
// the file is no MP4, its tag could not be read whole, the builder refuses, or a write fails.
bool writeMp4Ilst(const std::string& fileName, const Mp4IlstBuilder& build);
