/*
 * Reads pictures out of single frames and edits a string of version-3 frames. An edit first lists
 * the frames with their picture types, asks picturesRemovedBy which pictures go, then copies the
 * remaining frames byte for byte into a new string. An APIC frame that cannot be read has no type,
 * so it is never offered for removal and stays.
 */
#include "formats/id3v2/id3v2pictures.h"

#include <limits>
#include <vector>

#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "platform/byteorder.h"

namespace {

// The APIC content of a version-3 frame, or nothing when compression or encryption hide it.
std::optional<std::string_view> version3PictureContent(std::string_view content, unsigned char format) {
  if (format & (v23Compressed | v23Encrypted)) return std::nullopt;
  // The group byte stands in front of the APIC fields and would otherwise be read as the first of
  // them.
  if (format & v23Grouped) {
    if (content.empty()) return std::nullopt;
    content.remove_prefix(1);
  }
  return content;
}

struct Version3Frame {
  std::size_t offset;
  std::size_t size;  // header included
  std::optional<std::uint8_t> pictureType;
};

// Sizes are plain 32-bit numbers, not syncsafe. The size check keeps offset within the string, so
// the unsigned subtraction in the loop condition cannot wrap; a frame reaching past the end stops
// the list.
std::vector<Version3Frame> version3Frames(std::string_view frames) {
  std::vector<Version3Frame> list;
  std::size_t offset = 0;
  while (frames.size() - offset >= 10) {
    const auto* header = reinterpret_cast<const unsigned char*>(frames.data() + offset);
    const std::size_t size = bigEndian32(header + 4);
    if (size > frames.size() - offset - 10) break;
    std::optional<std::uint8_t> type;
    if (frames.substr(offset, 4) == "APIC")
      if (const auto apic = version3PictureContent(frames.substr(offset + 10, size), header[9]))
        if (const auto picture = readApicFrameContent(*apic)) type = picture->type;
    list.push_back({offset, size + 10, type});
    offset += size + 10;
  }
  return list;
}

}  // namespace

std::optional<Picture> framePicture(const FrameHeader& frame, std::string_view content, int version,
                                    bool tagUnsynchronised) {
  if (version == 2) return frame.identifier == "PIC" ? readPicFrameContent(content) : std::nullopt;
  if (frame.identifier != "APIC") return std::nullopt;
  if (version == 3) {
    const auto apic = version3PictureContent(content, frame.format);
    return apic ? readApicFrameContent(*apic) : std::nullopt;
  }
  // In version 4 either the tag or the single frame can announce unsynchronisation.
  const bool unsynchronised = tagUnsynchronised || (frame.format & v24Unsynchronised);
  const auto split = splitV24Content(content, frame.format, unsynchronised);
  if (!split || (frame.format & (v24Compressed | v24Encrypted))) return std::nullopt;
  return readApicFrameContent(split->data);
}

void applyPictureEdit(std::string& version3Frames, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return;
  const std::vector<Version3Frame> frames = ::version3Frames(version3Frames);
  std::vector<std::uint8_t> types;
  for (const Version3Frame& frame : frames)
    if (frame.pictureType) types.push_back(*frame.pictureType);
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  std::string kept;
  std::size_t picture = 0, end = 0;
  for (const Version3Frame& frame : frames) {
    end = frame.offset + frame.size;
    // The index moves on only for frames with a type, in step with types: for TIT2, APIC, APIC the
    // two pictures use removed[0] and removed[1].
    if (frame.pictureType && removed[picture++]) continue;
    kept.append(version3Frames, frame.offset, frame.size);
  }
  // Keeps whatever follows the last whole frame; with no frames end is 0 and everything is kept.
  kept.append(version3Frames, end, std::string::npos);
  if (edit.action == PictureEdit::Action::SetFront) kept += frameBytes("APIC", 0, 0, apicFrameContent(edit.picture));
  version3Frames = std::move(kept);
}
