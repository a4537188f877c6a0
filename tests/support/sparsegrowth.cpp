/*
 * Finds where each kind of small file can be cut so that a hole of holeSize bytes fits between the
 * two parts. Size and offset fields that reach across the cut are first raised in a copy, so the
 * parts already describe the grown file and the caller's bytes stay as they were. The functions
 * that need a certain structure give no layout when it is not there.
 */
#include "sparsegrowth.h"

#include <cstring>

namespace {

std::uint64_t littleEndianAt(const Bytes& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

std::uint64_t bigEndianAt(const Bytes& bytes, std::size_t at, int count) {
  std::uint64_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
  return value;
}

void storeLittleEndianAt(Bytes& bytes, std::size_t at, std::uint64_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

GrownLayout splitAt(const Bytes& bytes, std::size_t at) {
  return {Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at)),
          Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end())};
}

}  // namespace

std::optional<GrownLayout> zerosBehind(const Bytes& bytes) { return splitAt(bytes, bytes.size()); }

std::optional<GrownLayout> beforeId3v1(const Bytes& bytes) {
  // Without an ID3v1 tag the cut is at the end and the tail is empty, as in zerosBehind.
  const bool id3v1 = bytes.size() >= 128 && std::memcmp(&bytes[bytes.size() - 128], "TAG", 3) == 0;
  return splitAt(bytes, bytes.size() - (id3v1 ? 128 : 0));
}

std::optional<GrownLayout> beforeLastOggPage(const Bytes& bytes) {
  for (std::size_t at = bytes.size() - 4; at-- > 0;)
    if (std::memcmp(&bytes[at], "OggS", 4) == 0) return splitAt(bytes, at);
  return std::nullopt;
}

std::optional<GrownLayout> beforeApeTag(const Bytes& bytes) {
  if (bytes.size() < 64 || std::memcmp(&bytes[bytes.size() - 32], "APETAGEX", 8) != 0) return std::nullopt;
  // The 32-byte footer holds the tag size at its byte 12 and the flags at byte 20. The size covers
  // items and footer but not the header, which the top flag bit announces: a size of 100 with a
  // header puts 132 bytes in the tail.
  const std::uint64_t tagSize = littleEndianAt(bytes, bytes.size() - 20, 4);
  const bool header = (littleEndianAt(bytes, bytes.size() - 12, 4) & 0x80000000u) != 0;
  const std::uint64_t length = tagSize + (header ? 32 : 0);
  if (length > bytes.size()) return std::nullopt;
  return splitAt(bytes, bytes.size() - static_cast<std::size_t>(length));
}

std::optional<GrownLayout> insideAsfData(const Bytes& bytes) {
  static const unsigned char dataGuid[16] = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                             0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
  static const unsigned char propertiesGuid[16] = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                                                   0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
  Bytes grown = bytes;
  if (grown.size() < 30) return std::nullopt;
  const std::uint64_t headerSize = littleEndianAt(grown, 16, 8);
  for (std::size_t at = 30; at + 24 <= headerSize && at + 24 <= grown.size();) {
    const std::uint64_t size = littleEndianAt(grown, at + 16, 8);
    // An object cannot be shorter than its own GUID and size field, and a size of zero would keep
    // the loop in place.
    if (size < 24) return std::nullopt;
    // The file size stands behind the GUID, the object size and the file id: 16 + 8 + 16 = 40.
    if (std::memcmp(&grown[at], propertiesGuid, 16) == 0)
      storeLittleEndianAt(grown, at + 40, littleEndianAt(grown, at + 40, 8) + holeSize, 8);
    at += static_cast<std::size_t>(size);
  }
  const auto data = static_cast<std::size_t>(headerSize);
  if (data + 24 > grown.size() || std::memcmp(&grown[data], dataGuid, 16) != 0) return std::nullopt;
  const std::uint64_t dataSize = littleEndianAt(grown, data + 16, 8);
  storeLittleEndianAt(grown, data + 16, dataSize + holeSize, 8);
  return splitAt(grown, data + static_cast<std::size_t>(dataSize));
}

std::optional<GrownLayout> insideMp4Data(const Bytes& bytes) {
  for (std::size_t at = 0; at + 16 <= bytes.size();) {
    const std::uint64_t size = bigEndianAt(bytes, at, 4);
    // This also turns away the sizes 0 (up to the end of the file) and 1 (a 64-bit size follows),
    // which the walk cannot step over.
    if (size < 8) return std::nullopt;
    if (size == 8 && std::memcmp(&bytes[at + 4], "free", 4) == 0 && std::memcmp(&bytes[at + 12], "mdat", 4) == 0) {
      const std::uint64_t mdatSize = bigEndianAt(bytes, at + 8, 4);
      Bytes grown = bytes;
      // The new 16-byte header starts 8 bytes before the old one, over "free", so the atom gains 8
      // bytes besides the hole: an mdat of 1000 bytes becomes 1008 + holeSize, and the cut stays
      // at its old end.
      const std::uint64_t longSize = mdatSize + 8 + holeSize;
      Bytes header;
      appendBigEndian(header, 1, 4);
      appendText(header, "mdat");
      appendBigEndian(header, longSize, 8);
      std::copy(header.begin(), header.end(), grown.begin() + static_cast<std::ptrdiff_t>(at));
      return splitAt(grown, at + 8 + static_cast<std::size_t>(mdatSize));
    }
    at += static_cast<std::size_t>(size);
  }
  return std::nullopt;
}

std::optional<GrownLayout> insideDsfData(const Bytes& bytes) {
  // The first chunk is 28 bytes long and the format chunk 52, so the data chunk starts at 80 and
  // its size field at 84.
  constexpr std::size_t fileSizeAt = 12, metadataAt = 20, dataSizeAt = 84;
  if (bytes.size() < dataSizeAt + 8 || std::memcmp(bytes.data(), "DSD ", 4) != 0) return std::nullopt;
  const std::uint64_t metadata = littleEndianAt(bytes, metadataAt, 8);
  // An offset of 0 means the file has no tag, so an untagged file gets no layout.
  if (metadata == 0 || metadata > bytes.size()) return std::nullopt;
  Bytes grown = bytes;
  for (const std::size_t at : {fileSizeAt, metadataAt, dataSizeAt})
    storeLittleEndianAt(grown, at, littleEndianAt(bytes, at, 8) + holeSize, 8);
  return splitAt(grown, static_cast<std::size_t>(metadata));
}
