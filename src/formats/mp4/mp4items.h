// The items of an iTunes-style metadata list ("ilst"): their fields under our keys and the pictures
// of "covr" read, and a new list with an edit applied, every item it does not name kept as it lies.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/common/tag.h"
#include "formats/mp4/mp4atoms.h"

// The type of a "data" atom's value (the low 24 bits of its type field).
enum Mp4DataType : std::uint32_t {
  Mp4Implicit = 0,
  Mp4Utf8 = 1,
  Mp4Gif = 12,
  Mp4Jpeg = 13,
  Mp4Png = 14,
  Mp4SignedInteger = 21,
  Mp4UnsignedInteger = 22,
  Mp4Bmp = 27,
};

struct Mp4Data {
  std::uint32_t type = Mp4Implicit;
  ByteSpan value;
};

// The data atoms of an item atom lying in bytes, in order.
std::vector<Mp4Data> itemData(ByteSpan bytes, const Mp4Atom& item);

// Every text field of the items under its key, values in file order, and every picture of "covr"
// (MP4 marks no picture types: each is taken as a front cover). "gnre" stands in for a missing
// "\xA9gen"; items that hold no text of ours (binary and unknown data) are no fields.
Tag readIlstTag(ByteSpan bytes, const std::vector<Mp4Atom>& items);

// The body of the "ilst" with the edit applied: the items of the keys it names give way to their new
// values, written where the first of them lay (new ones at the end); every other item stays as it
// lies, in its place. None when a value cannot be stored (a number item given no number).
std::optional<ByteBuffer> editedIlstBody(ByteSpan bytes, const std::vector<Mp4Atom>& items, const TagEdit& edit);
