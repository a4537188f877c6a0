// The tag of a FLAC file: the fields of its VORBIS_COMMENT block, its PICTURE blocks, its play time;
// saved in place when the metadata still fits beside the padding, else rebuilt with fresh padding.
#pragma once

#include <optional>
#include <string>

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"
#include "formats/common/tag.h"

struct FlacTag {
  bool valid = false;          // a FLAC stream whose metadata lies whole in the file
  bool commentsSound = false;  // no comment block, or one whose strings all lie inside it
  double duration = 0;
  audiotag fields;
};

// A file that cannot be opened reads as no FLAC stream.
FlacTag readFlacTag(const std::string& fileName);

// Empties the comment block of every comment (the vendor string stays); the PICTURE blocks stay.
bool removeFlacTag(const std::string& fileName);

// None when the file cannot be opened, is no FLAC stream, or its comment block is not there whole.
// The pictures are the PICTURE blocks.
std::optional<Tag> readFlacWholeTag(const std::string& fileName);
// Applies the edit: the comment block's fields, the PICTURE blocks; every other block is kept byte
// for byte. False, the file untouched, when it is no FLAC stream, its comment block cannot be read
// whole, or the edit names a key that cannot be a comment name.
bool saveFlacTagEdit(const std::string& fileName, const TagEdit& edit);
