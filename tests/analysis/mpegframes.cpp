/*
 * Builds the byte sequences that the analysis tests write to files. A layout becomes a four-byte
 * header, the header a frame filled with zeros, and the Xing and VBRI builders then write their
 * fields over those zeros. Lengths and offsets come from the caller and are not checked against
 * the header, so a test can also build frames that do not fit.
 */
#include "mpegframes.h"

#include <algorithm>
#include <cstring>

// The default layout gives FF FB 90 40. The protection bit is inverted: 1 means no CRC.
Bytes frameHeader(const FrameLayout& s) {
  return {0xFF,
          static_cast<unsigned char>(0xE0 | s.version << 3 | s.layer << 1 | (s.crc ? 0 : 1)),
          static_cast<unsigned char>(s.bitRateIndex << 4 | s.sampleRateIndex << 2 | (s.padding ? 2 : 0)),
          static_cast<unsigned char>(s.channelMode << 6 | s.emphasis)};
}

Bytes frame(const FrameLayout& layout, int length) {
  Bytes bytes = frameHeader(layout);
  bytes.resize(static_cast<std::size_t>(length), 0);
  return bytes;
}

Bytes frames(const FrameLayout& layout, int length, int count) {
  Bytes bytes;
  for (int i = 0; i < count; ++i) append(bytes, frame(layout, length));
  return bytes;
}

namespace {
// Overwrites without growing the frame, so at plus the size of what must stay within it.
void put(Bytes& bytes, int at, const Bytes& what) {
  std::copy(what.begin(), what.end(), bytes.begin() + at);
}
Bytes bigEndian(std::uint32_t value) {
  Bytes b;
  appendBigEndian(b, value, 4);
  return b;
}
}  // namespace

Bytes xingFrame(const FrameLayout& layout, int length, int offset, std::int32_t frameCount,
                std::int32_t byteCount, std::uint8_t quality, const char* signature) {
  Bytes bytes = frame(layout, length);
  put(bytes, offset, toBytes(signature));
  // The four low flags announce frame count, byte count, seek table and quality. With all of them
  // set, quality ends at 4 * 4 + 100 + 3 = 119.
  put(bytes, offset + 4, bigEndian(0x0F));
  put(bytes, offset + 8, bigEndian(static_cast<std::uint32_t>(frameCount)));
  put(bytes, offset + 12, bigEndian(static_cast<std::uint32_t>(byteCount)));
  bytes[static_cast<std::size_t>(offset + 119)] = quality;
  return bytes;
}

Bytes vbriFrame(const FrameLayout& layout, int length, int offset, std::int32_t frameCount,
                std::int32_t byteCount, std::uint8_t quality) {
  Bytes bytes = frame(layout, length);
  put(bytes, offset, toBytes("VBRI"));
  put(bytes, offset + 4, {0, 1, 0x04, 0x40, 0, quality});  // version 1, delay, quality
  // VBRI has the byte count before the frame count, the reverse of Xing.
  put(bytes, offset + 10, bigEndian(static_cast<std::uint32_t>(byteCount)));
  put(bytes, offset + 14, bigEndian(static_cast<std::uint32_t>(frameCount)));
  return bytes;
}

Bytes emptyId3v2(int fullSize) {
  // The stored size leaves out the 10 header bytes and has seven bits a byte: 4096 gives 4086 = 31
  // * 128 + 118.
  const int size = fullSize - 10;
  Bytes bytes = toBytes("ID3");
  append(bytes, {3, 0, 0, static_cast<unsigned char>(size >> 21 & 0x7F),
                 static_cast<unsigned char>(size >> 14 & 0x7F),
                 static_cast<unsigned char>(size >> 7 & 0x7F), static_cast<unsigned char>(size & 0x7F)});
  bytes.resize(static_cast<std::size_t>(fullSize), 0);
  return bytes;
}

Bytes id3v1() {
  Bytes bytes = toBytes("TAG");
  bytes.resize(128, 0);
  bytes[127] = 255;
  return bytes;
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
