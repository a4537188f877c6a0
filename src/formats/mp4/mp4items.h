// The items of an iTunes-style metadata list ("ilst"): the eight fields read from their atoms and
// written back, the pictures of "covr", every other item kept as it lies.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/common/audiotag.h"
#include "formats/mp4/mp4atoms.h"
#include "formats/common/picture.h"

// The type of a "data" atom's value (the low 24 bits of its type field).
enum Mp4DataType : std::uint32_t { Mp4Implicit = 0, Mp4Utf8 = 1, Mp4Jpeg = 13, Mp4Png = 14 };

struct Mp4Data {
  std::uint32_t type = Mp4Implicit;
  ByteSpan value;
};

// The item atoms of the eight fields in panel order ("trkn" holds track and total as numbers).
extern const std::array<std::string_view, 8> Mp4FieldItems;

// The data atoms of an item atom lying in bytes, in order.
std::vector<Mp4Data> itemData(ByteSpan bytes, const Mp4Atom& item);

struct Mp4Fields {
  audiotag texts;                 // the track as its number alone
  std::uint16_t trackTotal = 0;   // kept by a save that writes a track number
};

// The fields of the items; "gnre" (an ID3v1 genre number plus one) stands in for a missing "\xA9gen".
Mp4Fields readMp4Fields(ByteSpan bytes, const std::vector<Mp4Atom>& items);

// The first picture of "covr" (MP4 marks no types: the first is the cover); nothing when there is none.
std::optional<Picture> readMp4Cover(ByteSpan bytes, const std::vector<Mp4Atom>& items);

// The body of a new "ilst": the fields that are not empty (the items of a field whose text is the
// one read stay as they lie), then every other item as it lies, with the picture edit applied to
// "covr"; "gnre" goes, the genre being written as text.
ByteBuffer buildIlstBody(ByteSpan bytes, const std::vector<Mp4Atom>& items, const Mp4Fields& fields,
                         const PictureEdit& pictures);
