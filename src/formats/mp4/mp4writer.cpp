// Writing the tag of an MP4 file. A new "ilst" that fits the old one and the "free" atoms behind it
// is written over them in place; otherwise "moov" is rebuilt through a replacement file, and when the
// media data lies behind it every chunk offset that points there moves by the change of its size.
// Every atom the tag does not touch keeps its bytes.
#include "formats/mp4/mp4writer.h"

#include <algorithm>

#include "formats/mp4/mp4file.h"
#include "platform/failurereason.h"
#include "platform/files.h"

namespace {

// Left free behind a rebuilt "ilst", so that the next saves fit in place.
constexpr std::int64_t paddingSize = 1024;
constexpr std::int64_t atomHeaderSize = 8;

ByteBuffer freeAtom(std::int64_t size) { return mp4Atom("free", ByteBuffer(static_cast<std::size_t>(size - atomHeaderSize), 0)); }

void append(ByteBuffer& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// The container with the bytes [from, to) of its body (positions in bytes) replaced by insert.
ByteBuffer spliced(ByteSpan bytes, const Mp4Atom& container, std::int64_t from, std::int64_t to, ByteSpan insert) {
  ByteBuffer body(bytes.begin() + container.bodyStart(), bytes.begin() + from);
  append(body, insert);
  body.insert(body.end(), bytes.begin() + to, bytes.begin() + container.end());
  return mp4Atom(container.type, body);
}

// A new "meta" in the ISO layout, its handler naming iTunes-style metadata.
ByteBuffer newMeta(ByteSpan ilst) {
  ByteBuffer handler(4 + 4, 0);  // version and flags, reserved
  append(handler, bytesOf("mdirappl"));
  handler.resize(handler.size() + 9, 0);  // the rest reserved, then an empty name
  ByteBuffer body(4, 0);
  append(body, mp4Atom("hdlr", handler));
  append(body, ilst);
  return mp4Atom("meta", body);
}

// The end of the "ilst" together with the "free" atoms right behind it in "meta".
std::int64_t endOfRoom(ByteSpan bytes, const Mp4Layout& layout) {
  const Mp4Children siblings = childAtoms(bytes, childrenStart(bytes, *layout.meta), layout.meta->end());
  std::int64_t end = layout.ilst->end();
  for (const Mp4Atom& atom : siblings.atoms)
    if (atom.start == end && atom.is("free")) end = atom.end();
  return end;
}

// The "moov" with ilst in place of the old one and the room behind it; the containers on the way
// are made when missing.
ByteBuffer rebuiltMoov(const Mp4Layout& layout, std::int64_t roomEnd, ByteSpan ilst) {
  const ByteSpan bytes(layout.moovBytes);
  Mp4Atom moov = layout.moov;
  moov.start = 0;
  ByteBuffer meta;
  if (layout.ilst)
    meta = spliced(bytes, *layout.meta, layout.ilst->start, roomEnd, ilst);
  else if (layout.meta)
    meta = spliced(bytes, *layout.meta, layout.meta->end(), layout.meta->end(), ilst);
  else
    meta = newMeta(ilst);
  if (!layout.udta) return spliced(bytes, moov, moov.end(), moov.end(), mp4Atom("udta", meta));
  const std::int64_t metaStart = layout.meta ? layout.meta->start : layout.udta->end();
  const std::int64_t metaEnd = layout.meta ? layout.meta->end() : layout.udta->end();
  const ByteBuffer udta = spliced(bytes, *layout.udta, metaStart, metaEnd, meta);
  return spliced(bytes, moov, layout.udta->start, layout.udta->end(), udta);
}

// Moves by delta every offset of width bytes in the table that points at or behind from.
bool shiftOffsets(std::uint8_t* at, std::uint64_t count, int width, std::int64_t from, std::int64_t delta) {
  for (std::uint64_t i = 0; i < count; ++i, at += width) {
    const auto offset = static_cast<std::int64_t>(bigEndian(at, width));
    if (offset < from) continue;
    if (delta > 0 && offset > INT64_MAX - delta) return false;  // a damaged 64-bit offset
    const std::int64_t moved = offset + delta;
    if (moved < 0 || (width == 4 && moved > 0xFFFFFFFF)) return false;
    storeBigEndian(at, static_cast<std::uint64_t>(moved), width);
  }
  return true;
}

// Walks the containers down to the atoms of the types and hands each to patch; false when a
// container on the way could not be walked whole or patch refuses.
template <class Patch>
bool patchAtoms(ByteSpan bytes, const Mp4Atom& container, const std::vector<std::string_view>& containers,
                const std::vector<std::string_view>& targets, const Patch& patch) {
  const Mp4Children children = childAtoms(bytes, container.bodyStart(), container.end());
  if (!children.whole) return false;
  for (const Mp4Atom& child : children.atoms) {
    const bool target = std::find(targets.begin(), targets.end(), child.type) != targets.end();
    const bool inner = std::find(containers.begin(), containers.end(), child.type) != containers.end();
    if (target && !patch(child)) return false;
    if (inner && !patchAtoms(bytes, child, containers, targets, patch)) return false;
  }
  return true;
}

// The offset fields of a chunk offset table, a track fragment header or a random access table.
bool shiftAtom(ByteBuffer& bytes, const Mp4Atom& atom, std::int64_t from, std::int64_t delta) {
  std::uint8_t* body = bytes.data() + atom.bodyStart();
  const auto bodySize = static_cast<std::uint64_t>(atom.size - atom.headerSize);
  if (bodySize < 8) return false;
  if (atom.is("stco") || atom.is("co64")) {
    const int width = atom.is("stco") ? 4 : 8;
    const std::uint64_t count = bigEndian32(body + 4);
    return count <= (bodySize - 8) / static_cast<std::uint64_t>(width) && shiftOffsets(body + 8, count, width, from, delta);
  }
  if (atom.is("tfhd")) {
    // Only a header with a base data offset (flag 1) holds a file position.
    if ((body[3] & 1) == 0) return true;
    return bodySize >= 16 && shiftOffsets(body + 8, 1, 8, from, delta);
  }
  // "tfra": per entry a time and a fragment position of 4 or 8 bytes each, then three numbers of the
  // sizes its size field gives.
  if (bodySize < 16) return false;
  const int width = body[0] == 1 ? 8 : 4;
  const std::uint32_t sizes = bigEndian32(body + 8);
  const std::uint64_t entrySize = 2 * width + ((sizes >> 4) & 3) + ((sizes >> 2) & 3) + (sizes & 3) + 3;
  const std::uint64_t count = bigEndian32(body + 12);
  if (count > (bodySize - 16) / entrySize) return false;
  for (std::uint64_t i = 0; i < count; ++i)
    if (!shiftOffsets(body + 16 + i * entrySize + width, 1, width, from, delta)) return false;
  return true;
}

const std::vector<std::string_view> sampleTableContainers = {"trak", "mdia", "minf", "stbl"};
const std::vector<std::string_view> fragmentContainers = {"traf"};

bool shiftChunkOffsets(ByteBuffer& moov, std::int64_t from, std::int64_t delta) {
  const std::optional<Mp4Atom> atom = parseAtomHeader(moov, 0, static_cast<std::int64_t>(moov.size()));
  return atom && patchAtoms(moov, *atom, sampleTableContainers, {"stco", "co64"},
                            [&](const Mp4Atom& table) { return shiftAtom(moov, table, from, delta); });
}

// A "moov" of size 0 runs to the end of the file, which is sound only when it is truly the last atom.
// Media data or fragments inside its extent are top-level atoms it swallowed: a save would move
// them as children of "moov" without their offsets, so it is refused.
bool swallowsTopLevelAtoms(const Mp4Layout& layout) {
  if (bigEndian32(layout.moovBytes.data()) != 0) return false;
  for (const Mp4Atom& child : layout.moovChildren.atoms)
    if (child.is("mdat") || child.is("moof") || child.is("mfra")) return true;
  const ByteSpan moov(layout.moovBytes);
  const std::optional<Mp4Atom> atom = parseAtomHeader(moov, 0, static_cast<std::int64_t>(moov.size()));
  // Every chunk must lie in front of "moov", since nothing of its extent is media data.
  return !atom || !patchAtoms(moov, *atom, sampleTableContainers, {"stco", "co64"}, [&](const Mp4Atom& table) {
    const int width = table.is("stco") ? 4 : 8;
    const std::uint8_t* body = moov.data() + table.bodyStart();
    const auto bodySize = static_cast<std::uint64_t>(table.size - table.headerSize);
    const std::uint64_t count = bodySize < 8 ? 0 : bigEndian32(body + 4);
    if (bodySize < 8 || count > (bodySize - 8) / static_cast<std::uint64_t>(width)) return false;
    for (std::uint64_t i = 0; i < count; ++i)
      if (bigEndian(body + 8 + i * width, width) >= static_cast<std::uint64_t>(layout.moov.start)) return false;
    return true;
  });
}

// Copies the top-level atoms behind "moov"; the fragment headers and random access tables among them
// get their file positions moved by delta.
bool copyBehindMoov(InputFile& file, ReplacementFile& out, const Mp4Layout& layout, std::int64_t delta) {
  std::int64_t position = layout.moov.end();
  for (const Mp4Atom& atom : layout.top.atoms) {
    if (atom.start < position || delta == 0 || !(atom.is("moof") || atom.is("mfra"))) continue;
    if (atom.size > INT32_MAX) return false;  // patched in memory
    ByteBuffer bytes(static_cast<std::size_t>(atom.size));
    if (!out.copyFrom(file, position, atom.start - position) ||
        !file.readAt(atom.start, bytes.data(), static_cast<std::int32_t>(atom.size)))
      return false;
    Mp4Atom inMemory = atom;
    inMemory.start = 0;
    const bool moof = atom.is("moof");
    const bool shifted = patchAtoms(bytes, inMemory, moof ? fragmentContainers : std::vector<std::string_view>{},
                                    {moof ? "tfhd" : "tfra"}, [&](const Mp4Atom& header) {
                                      return shiftAtom(bytes, header, layout.moov.end(), delta);
                                    });
    if (!shifted || !out.write(bytes.data(), static_cast<std::int32_t>(bytes.size()))) return false;
    position = atom.end();
  }
  return out.copyFrom(file, position);
}

// Writes the new "ilst" and the free atom filling the rest of the room; the bytes it covers are kept
// and put back when a step fails.
bool writeInPlace(const FileEditSession& edit, const Mp4Layout& layout, std::int64_t roomEnd, const ByteBuffer& ilst) {
  ByteBuffer bytes = ilst;
  const std::int64_t roomStart = layout.ilst->start;
  if (const std::int64_t rest = roomEnd - roomStart - static_cast<std::int64_t>(ilst.size()); rest > 0)
    append(bytes, freeAtom(rest));
  UpdateFile file;
  if (!file.open(edit) || file.size() != layout.fileSize) return false;
  const std::int64_t position = layout.moov.start + roomStart;
  return file.writeAt(position, bytes.data(), static_cast<std::int32_t>(bytes.size())) && file.flush();
}

bool rebuild(const FileEditSession& edit, InputFile& file, const Mp4Layout& layout, std::int64_t roomEnd,
             const ByteBuffer& ilst) {
  ByteBuffer ilstAndPadding = ilst;
  append(ilstAndPadding, freeAtom(paddingSize));
  ByteBuffer moov = rebuiltMoov(layout, roomEnd, ilstAndPadding);
  const std::int64_t delta = static_cast<std::int64_t>(moov.size()) - layout.moov.size;
  // Behind an atom header that cannot be trusted, fragments whose positions must move could lie.
  if (delta != 0 && (!layout.top.whole || !shiftChunkOffsets(moov, layout.moov.end(), delta))) return false;
  ReplacementFile out(edit);
  return out.create() && out.copyFrom(file, 0, layout.moov.start) &&
         out.write(moov.data(), static_cast<std::int32_t>(moov.size())) && copyBehindMoov(file, out, layout, delta) &&
         out.commit();
}

}  // namespace

bool writeMp4Ilst(const std::string& fileName, const Mp4IlstBuilder& build) {
  const FileEditSession edit(fileName);
  InputFile file;
  Mp4Layout layout;
  if (!edit.isOpen() || !analyseMp4(edit.path(), file, layout)) return false;
  if (!layout.sound || swallowsTopLevelAtoms(layout)) {
    noteFailure(FailureReason::damagedTag);
    return false;
  }
  const ByteSpan bytes(layout.moovBytes);
  const std::optional<ByteBuffer> body = build(bytes, layout.items.atoms);
  if (!body) return false;
  const ByteBuffer ilst = mp4Atom("ilst", *body);
  if (!layout.ilst) {
    // An empty tag for a file that has none: nothing to write.
    if (ilst.size() == atomHeaderSize) return true;
    return rebuild(edit, file, layout, 0, ilst);
  }
  const std::int64_t roomEnd = endOfRoom(bytes, layout);
  const std::int64_t room = roomEnd - layout.ilst->start;
  const auto size = static_cast<std::int64_t>(ilst.size());
  // The rest of the room must hold a free atom's header, or be nothing.
  if (size == room || size + atomHeaderSize <= room) return writeInPlace(edit, layout, roomEnd, ilst);
  return rebuild(edit, file, layout, roomEnd, ilst);
}
