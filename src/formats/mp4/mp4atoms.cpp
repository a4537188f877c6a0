#include "formats/mp4/mp4atoms.h"

#include <algorithm>

#include "platform/inputfile.h"

const Mp4Atom* Mp4Children::find(std::string_view type) const {
  const auto found = std::find_if(atoms.begin(), atoms.end(), [type](const Mp4Atom& atom) { return atom.is(type); });
  return found == atoms.end() ? nullptr : &*found;
}

std::optional<Mp4Atom> parseAtomHeader(ByteSpan bytes, std::int64_t position, std::int64_t parentEnd) {
  if (bytes.size() < 8 || parentEnd - position < 8) return std::nullopt;
  Mp4Atom atom;
  atom.start = position;
  atom.type.assign(reinterpret_cast<const char*>(bytes.data()) + 4, 4);
  const std::uint32_t size = bigEndian32(bytes.data());
  if (size == 1) {
    if (bytes.size() < 16) return std::nullopt;
    const std::uint64_t longSize = bigEndian64(bytes.data() + 8);
    // Compared unsigned first: a 64-bit size beyond any signed position is damage, not a size.
    if (longSize > static_cast<std::uint64_t>(parentEnd - position)) return std::nullopt;
    atom.headerSize = Mp4LongHeaderSize;
    atom.size = static_cast<std::int64_t>(longSize);
  } else {
    atom.size = size == 0 ? parentEnd - position : std::int64_t{size};
  }
  if (atom.size < atom.headerSize || atom.size > parentEnd - position) return std::nullopt;
  return atom;
}

namespace {

// Appends the atoms from `from` to `end` whose headers headerAt gives (up to the long header's size),
// and marks the list not whole at the first one that does not parse. False when a header cannot be
// read. Inside a container a child of size 0 is not taken: anything placed behind such a child
// would become part of it; only the last atom of the file may run to its end.
template <class HeaderAt>
bool walkAtoms(Mp4Children& children, std::int64_t from, std::int64_t end, bool topLevel, const HeaderAt& headerAt) {
  std::int64_t position = from;
  while (position < end) {
    const auto available = static_cast<std::size_t>(std::min<std::int64_t>(end - position, Mp4LongHeaderSize));
    const std::optional<ByteSpan> header = headerAt(position, available);
    if (!header) return false;
    const bool runsToEnd = !topLevel && header->size() >= 4 && bigEndian32(header->data()) == 0;
    const std::optional<Mp4Atom> atom = runsToEnd ? std::nullopt : parseAtomHeader(*header, position, end);
    if (!atom) {
      children.whole = false;
      break;
    }
    children.atoms.push_back(*atom);
    position = atom->end();
  }
  return true;
}

}  // namespace

Mp4Children childAtoms(ByteSpan bytes, std::int64_t from, std::int64_t end) {
  Mp4Children children;
  end = std::min<std::int64_t>(end, static_cast<std::int64_t>(bytes.size()));
  walkAtoms(children, from, end, false, [bytes](std::int64_t position, std::size_t length) {
    return std::optional<ByteSpan>(bytes.subspan(static_cast<std::size_t>(position), length));
  });
  return children;
}

std::int64_t childrenStart(ByteSpan bytes, const Mp4Atom& container) {
  if (!container.is("meta")) return container.bodyStart();
  const std::int64_t body = container.bodyStart();
  const bool quickTimeLayout = body + 8 <= static_cast<std::int64_t>(bytes.size()) &&
                               textOf(bytes.subspan(static_cast<std::size_t>(body) + 4, 4)) == "hdlr";
  return quickTimeLayout ? body : body + 4;
}

std::optional<Mp4Children> topLevelAtoms(InputFile& file) {
  Mp4Children children;
  std::uint8_t header[Mp4LongHeaderSize];
  const bool read = walkAtoms(children, 0, file.size(), true, [&](std::int64_t position, std::size_t length) {
    const bool got = file.readAt(position, header, static_cast<std::int32_t>(length));
    return got ? std::optional<ByteSpan>(ByteSpan(header, length)) : std::nullopt;
  });
  return read ? std::optional<Mp4Children>(children) : std::nullopt;
}

std::optional<AudioRegion> mp4AudioRegion(InputFile& file) {
  const std::optional<Mp4Children> top = topLevelAtoms(file);
  if (!top) return std::nullopt;
  AudioRegion region;
  for (const Mp4Atom& atom : top->atoms)
    if (atom.is("mdat")) addRange(region, atom.bodyStart(), atom.size - atom.headerSize);
  if (!top->whole) {
    const std::int64_t walked = top->atoms.empty() ? 0 : top->atoms.back().end();
    addRange(region, walked, file.size() - walked);
  }
  return region;
}

ByteBuffer mp4Atom(std::string_view type, ByteSpan body) {
  ByteBuffer atom;
  atom.reserve(body.size() + 8);
  appendBigEndian32(atom, static_cast<std::uint32_t>(body.size() + 8));
  atom.insert(atom.end(), type.begin(), type.end());
  atom.insert(atom.end(), body.begin(), body.end());
  return atom;
}
