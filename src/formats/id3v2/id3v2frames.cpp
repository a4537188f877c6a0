/*
 * Walks the frames of an ID3v2 tag in a file and takes their stored content apart by tag version.
 * A FrameWalker is opened first; next() then yields one header after another, and content() reads
 * the bytes of the frame next() returned last. Its reads come from memory when the tag is held
 * there and from the file otherwise, with positions counted from the start of the tag. The free
 * functions work on single frames: they strip flag-dependent prefixes, undo unsynchronisation, and
 * build version-2.3 frames.
 */
#include "formats/id3v2/id3v2frames.h"

#include <algorithm>

// The index in this array is the slot that frameSlot returns, and the version-2.2 array uses the
// same numbering, so moving an entry changes what its slot means.
const std::array<const char*, ID3v2SlotCount> FrameIdentifiers = {
    "TIT2", "TPE1", "TALB", "TRCK", "TYER", "TCON", "COMM", "TCOM",
    "TENC", "TCOP", "TLAN", "WXXX", "TDRC", "TOPE", "TIT1", "TOAL"};

const std::array<const char*, ID3v2SlotCount> FrameIdentifiersV22 = {
    "TT2", "TP1", "TAL", "TRK", "TYE", "TCO", "COM", "TCM",
    "TEN", "TCR", "TLA", "WXX", "TOR", "TOA", "TT1", "TOT"};

std::optional<std::size_t> frameSlot(std::string_view identifier, int version) {
  const auto& table = version <= 2 ? FrameIdentifiersV22 : FrameIdentifiers;
  for (std::size_t slot = 0; slot < table.size(); ++slot)
    if (identifier == table[slot]) return slot;
  return std::nullopt;
}

// Builds the ten-byte version-2.3 header and the content behind it. The size counts the content
// without the header, as a plain big-endian number: 300 bytes are stored as 00 00 01 2C, where
// version 2.4 would store 00 00 02 2C. The identifier has to be four characters long.
std::string frameBytes(std::string_view identifier, unsigned char status, unsigned char format,
                       std::string_view content) {
  std::string frame(identifier);
  appendBigEndian32(frame, static_cast<std::uint32_t>(content.size()));
  frame += static_cast<char>(status);
  frame += static_cast<char>(format);
  frame += content;
  return frame;
}

// Each byte carries seven bits, so 00 00 02 01 is 2 * 128 + 1 = 257.
std::uint32_t syncsafeNumber(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 21) + (std::uint32_t{bytes[1]} << 14) +
         (std::uint32_t{bytes[2]} << 7) + bytes[3];
}

std::string removeUnsynchronisation(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out += bytes[i];
    // Skipping the zero keeps it from being looked at again: FF 00 00 becomes FF 00, not FF. An FF
    // at the very end stays as it is.
    if (static_cast<unsigned char>(bytes[i]) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == 0) ++i;
  }
  return out;
}

std::optional<V24Content> splitV24Content(std::string_view content, unsigned char format,
                                          bool unsynchronised) {
  V24Content split;
  // Unsynchronisation covers the prefix fields too, so it is undone before any of them is cut off.
  std::string bytes = unsynchronised ? removeUnsynchronisation(content) : std::string(content);
  std::size_t at = 0;
  const auto take = [&](std::size_t count, std::string& field) {
    // The position never passes the end, so this unsigned subtraction cannot wrap.
    if (bytes.size() - at < count) return false;
    field = bytes.substr(at, count);
    at += count;
    return true;
  };
  // The order of these steps is the order of the fields in the content: group, encryption method,
  // data length. A flag whose field does not fit makes the whole split fail.
  if ((format & v24Grouped) && !take(1, split.group)) return std::nullopt;
  if ((format & v24Encrypted) && !take(1, split.method)) return std::nullopt;
  if (format & v24DataLength) {
    std::string length;
    if (!take(4, length)) return std::nullopt;
    split.dataLength = syncsafeNumber(reinterpret_cast<const unsigned char*>(length.data()));
  }
  split.data = bytes.substr(at);
  return split;
}

// Compressed or encrypted content is not decoded here. Version 2.2 frames have no flags and are
// never passed over.
bool framePassedOver(int version, const FrameHeader& frame) {
  if (version == 3) return frame.format & (v23Compressed | v23Encrypted);
  return version == 4 && (frame.format & (v24Compressed | v24Encrypted));
}

// How much content to read to be sure of dataBytes of data; an upper bound, not an exact size. A
// grouped version-2.4 frame with a data length and unsynchronisation needs 2 * (5 + 100) = 210
// bytes for 100. The encryption method byte is not counted, as frameData refuses encrypted frames.
std::uint32_t contentBytesFor(int version, const FrameHeader& frame, bool tagUnsynchronised,
                              std::uint32_t dataBytes) {
  if (version == 3) return dataBytes + ((frame.format & v23Grouped) ? 1 : 0);
  if (version != 4) return dataBytes;
  const bool unsynchronised = tagUnsynchronised || (frame.format & v24Unsynchronised);
  const std::uint32_t prefix = ((frame.format & v24Grouped) ? 1 : 0) + ((frame.format & v24DataLength) ? 4 : 0);
  // Undoing unsynchronisation at most halves the bytes.
  return (unsynchronised ? 2 : 1) * (prefix + dataBytes);
}

std::optional<std::string> frameData(int version, const FrameHeader& frame, std::string_view content,
                                     bool tagUnsynchronised) {
  if (framePassedOver(version, frame)) return std::nullopt;
  // The check for empty content matters: substr(1) on an empty view would throw. Unsynchronisation
  // is no concern here, because FrameWalker::open has already undone it for the whole tag.
  if (version == 3) return std::string(content.substr((frame.format & v23Grouped) && !content.empty() ? 1 : 0));
  if (version != 4) return std::string(content);
  // In version 2.4 either the tag's flag or the frame's own is enough to have unsynchronisation
  // undone.
  auto split = splitV24Content(content, frame.format, tagUnsynchronised || (frame.format & v24Unsynchronised));
  if (!split) return std::nullopt;
  return std::move(split->data);
}

std::optional<std::string> frameBuffer(int version, const FrameHeader& frame, std::string_view content,
                                       bool tagUnsynchronised) {
  auto data = frameData(version, frame, content, tagUnsynchronised);
  // This cuts longer data as well as padding shorter data with zeros, so the result has exactly
  // frameBufferSize bytes.
  if (data) data->resize(frameBufferSize, '\0');
  return data;
}

namespace {

// A tag larger than this (a bogus size, or pictures of many megabytes) is held this far; its frames
// behind are read one by one.
constexpr std::int64_t largestHeldTag = 16 << 20;

}  // namespace

FrameWalker::FrameWalker(const ID3v2TagInfo& info, std::int32_t tagSize, TagReading reading)
    : info_(info), version_(info.header[3]), reading_(reading), limit_(tagSize) {}

bool FrameWalker::open(const std::string& fileName) {
  if (!file_.open(fileName)) {
    failed_ = true;
    return false;
  }
  // The size in the tag header may promise more than the file holds; the walk ends at whichever
  // comes first.
  limit_ = std::min<std::int64_t>(limit_, sourceSize());
  const unsigned char flags = info_.header[5];
  // Up to version 2.3 unsynchronisation applies to the tag as a whole and has to be undone before
  // frame positions can be followed. Version 2.4 leaves it to splitV24Content, frame by frame.
  if (version_ <= 3 && (flags & headerUnsynchronised)) {
    const std::int64_t rawSize = std::max<std::int64_t>(limit_ - 10, 0);
    const auto raw = bytesAt(10, rawSize);
    if (!raw || static_cast<std::int64_t>(raw->size()) != rawSize) return false;
    // The ten header bytes go back in front so that positions keep their meaning. From here on
    // held_ views this string and replaces the file as the source, and the limit shrinks with the
    // bytes removed.
    unsynchronisedTag_ =
        std::string(reinterpret_cast<const char*>(info_.header.data()), 10) + removeUnsynchronisation(*raw);
    held_ = unsynchronisedTag_;
    heldIsSource_ = true;
    limit_ = static_cast<std::int64_t>(held_.size());
  } else if (reading_ == TagReading::whole) {
    const auto tag = readFile(0, std::min(limit_, largestHeldTag), heldBytes_);
    if (!tag) return false;
    held_ = *tag;
  }
  if (version_ >= 3 && (flags & headerExtended)) {
    const auto size = bytesAt(10, 4);
    if (!size || size->size() != 4) {
      // A tag too short for the size field has no frames to give, which is not an error; a failed
      // read is.
      position_ = limit_;
      return !failed_;
    }
    // An extended header size of 6 puts the first frame at 14 + 6 = 20 in version 2.3, and at 10 +
    // 6 = 16 in version 2.4.
    const auto* sizeBytes = reinterpret_cast<const unsigned char*>(size->data());
    // Version 3 counts the extended header without its size field, version 4 with it.
    position_ = version_ == 3 ? 14 + std::int64_t{bigEndian32(sizeBytes)}
                              : 10 + std::int64_t{syncsafeNumber(sizeBytes)};
  }
  return true;
}

std::int64_t FrameWalker::sourceSize() const {
  if (heldIsSource_) return static_cast<std::int64_t>(held_.size());
  return std::clamp<std::int64_t>(file_.size() - info_.start, 0, info_.room);
}

// Small requests use the built-in array, larger ones a heap block that grows when needed. Old
// bytes are not carried over, so views from an earlier read into the same buffer must no longer be
// used.
char* FrameWalker::ReadBuffer::room(std::size_t size) {
  if (size <= inPlace_.size()) return inPlace_.data();
  if (size > capacity_) {
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
    capacity_ = size;
  }
  return bytes_.get();
}

std::optional<std::string_view> FrameWalker::readFile(std::int64_t position, std::int64_t count, ReadBuffer& buffer) {
  char* bytes = buffer.room(static_cast<std::size_t>(count));
  const std::int64_t got = file_.seek(info_.start + position) ? file_.read(bytes, static_cast<std::int32_t>(count)) : -1;
  // Just a failed seek or read counts as an error, and it stops next() for good. A short read
  // returns fewer bytes, so callers compare the size.
  if (got < 0) {
    failed_ = true;
    return std::nullopt;
  }
  return std::string_view(bytes, static_cast<std::size_t>(got));
}

std::optional<std::string_view> FrameWalker::bytesAt(std::int64_t position, std::int64_t count) {
  // With 100 bytes in the source, asking for 10 at position 95 gives 5, and asking at or past 100
  // gives an empty view.
  const std::int64_t available = std::clamp<std::int64_t>(sourceSize() - position, 0, count);
  if (available == 0) return std::string_view();
  // A range that is not wholly held is read from the file in full, into lastRead_; the next such
  // read overwrites it.
  if (position + available <= static_cast<std::int64_t>(held_.size()))
    return held_.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(available));
  return readFile(position, available, lastRead_);
}

bool FrameWalker::next(FrameHeader& frame) {
  if (position_ >= limit_ || failed_) return false;
  const std::int64_t headerSize = version_ == 2 ? 6 : 10;
  const auto header = bytesAt(position_, headerSize);
  if (!header || static_cast<std::int64_t>(header->size()) != headerSize) return false;
  // The view may lie in lastRead_, so the fields are copied into frame before anything else is
  // read.
  const auto* bytes = reinterpret_cast<const unsigned char*>(header->data());
  // Padding, or anything else that is no frame, ends the frames.
  if (bytes[0] < 'A' || bytes[0] > 'Z') return false;
  if (version_ == 2) {
    frame.identifier.assign(header->data(), 3);
    // Version 2.2 headers have no flag bytes; zeros keep a reused frame from showing the flags of
    // an earlier one.
    frame.status = frame.format = 0;
    frame.size = static_cast<std::uint32_t>(bigEndian(bytes + 3, 3));
  } else {
    frame.identifier.assign(header->data(), 4);
    frame.size = version_ == 3 ? bigEndian32(bytes + 4)
                               : syncsafeNumber(bytes + 4);
    frame.status = bytes[8];
    frame.format = bytes[9];
  }
  contentPosition_ = position_ + headerSize;
  contentSize_ = frame.size;
  // The walk moves past the content at once, so calling content() is optional. A size running past
  // the limit makes the following call return false.
  position_ = contentPosition_ + frame.size;
  return true;
}

std::optional<std::string_view> FrameWalker::content(std::uint32_t maxBytes) {
  // Just the wanted part has to be there: a frame claiming 5000 bytes can still give its first
  // 100. On failure the position jumps to the limit, which ends the walk.
  const std::int64_t wanted = std::min(contentSize_, maxBytes);
  // A content running past the end cannot be read; checked first so a bogus size costs nothing.
  if (contentPosition_ + wanted > sourceSize()) {
    position_ = limit_;
    return std::nullopt;
  }
  const auto bytes = bytesAt(contentPosition_, wanted);
  if (!bytes || static_cast<std::int64_t>(bytes->size()) != wanted) {
    position_ = limit_;
    return std::nullopt;
  }
  return bytes;
}
