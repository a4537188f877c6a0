// The atoms (boxes) of an MP4 file: their headers, and walks over a container's children that never
// take a size past the end of the parent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/audioregion.h"
#include "platform/byteorder.h"

class InputFile;

struct Mp4Atom {
  std::string type;              // four bytes, e.g. "moov" or "\xA9nam"
  std::int64_t start = 0;        // where its size field lies
  std::int64_t headerSize = 8;   // 16 with a 64-bit size
  std::int64_t size = 0;         // header included

  std::int64_t bodyStart() const { return start + headerSize; }
  std::int64_t end() const { return start + size; }
  bool is(std::string_view name) const { return type == name; }
};

// The children found, in order; whole is false when the walk met a header it could not trust before
// the parent's end (the children behind it are unknown).
struct Mp4Children {
  std::vector<Mp4Atom> atoms;
  bool whole = true;

  const Mp4Atom* find(std::string_view type) const;
};

constexpr std::int64_t Mp4LongHeaderSize = 16;

// The header at position, read from bytes (the atom's first bytes, up to 16 of them), inside a parent
// that ends at parentEnd: size 1 takes the 64-bit size behind the type, size 0 runs to the parent's
// end. Nothing when the header is cut, its size is below the header's or runs past the parent.
std::optional<Mp4Atom> parseAtomHeader(ByteSpan bytes, std::int64_t position, std::int64_t parentEnd);

// The children of the container lying in bytes between from and end (positions in bytes); a child of
// size 0 is not taken.
Mp4Children childAtoms(ByteSpan bytes, std::int64_t from, std::int64_t end);
// Where the children of the container begin: behind the version and flags of a full box ("meta" of
// the ISO layout; the QuickTime layout has none, its "hdlr" follows the header at once).
std::int64_t childrenStart(ByteSpan bytes, const Mp4Atom& container);

// The atoms at the top of the file, positions in the file; nothing when a read fails.
std::optional<Mp4Children> topLevelAtoms(InputFile& file);

// The media data: the bodies of the top-level "mdat" atoms, and all behind a top-level header that
// cannot be trusted, which a save copies as it is. Nothing when a read fails.
std::optional<AudioRegion> mp4AudioRegion(InputFile& file);

// An atom of the type with the body, as written: a 32-bit size.
ByteBuffer mp4Atom(std::string_view type, ByteSpan body);
