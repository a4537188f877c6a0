// Small builders of ID3v2 tags for the tests: frames of each version, tags around them, text
// contents in the four encodings; and a strict reader of the version-2.3 tags the program writes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testfiles.h"
#include "formats/common/audiotag.h"

// Failing comparisons of tag records show their fields.
inline void PrintTo(const audiotag& tag, std::ostream* out) {
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i)
    *out << (i ? ", " : "{") << AudiotagFieldNames[i] << "=\"" << audiotagField(tag, i) << '"';
  *out << '}';
}

namespace id3 {

inline Bytes operator+(Bytes left, const Bytes& right) {
  left.insert(left.end(), right.begin(), right.end());
  return left;
}

inline Bytes syncsafe(unsigned long value) {
  return {static_cast<unsigned char>((value >> 21) & 0x7F), static_cast<unsigned char>((value >> 14) & 0x7F),
          static_cast<unsigned char>((value >> 7) & 0x7F), static_cast<unsigned char>(value & 0x7F)};
}

// Encoding byte followed by the bytes of the text as given.
inline Bytes text(unsigned char encoding, const std::string& bytes) { return Bytes{encoding} + toBytes(bytes); }
inline Bytes latin1(const std::string& bytes) { return text(0, bytes); }

// UTF-16 code units, little-endian unless bigEndian, with an optional byte-order mark.
inline Bytes utf16(const std::u16string& units, bool bom = true, bool bigEndian = false) {
  Bytes out;
  if (bom) out = bigEndian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (const char16_t unit : units) {
    const auto high = static_cast<unsigned char>(unit >> 8), low = static_cast<unsigned char>(unit & 0xFF);
    if (bigEndian) out.insert(out.end(), {high, low});
    else out.insert(out.end(), {low, high});
  }
  return out;
}

// A frame of a tag of the given major version (2: three-letter identifiers, no flags).
inline Bytes frame(int version, const std::string& identifier, const Bytes& content,
                   unsigned char status = 0, unsigned char format = 0) {
  Bytes out = toBytes(identifier);
  if (version == 2) {
    appendBigEndian(out, content.size(), 3);
    return out + content;
  }
  if (version == 4) out = out + syncsafe(content.size());
  else appendBigEndian(out, content.size(), 4);
  out.push_back(status);
  out.push_back(format);
  return out + content;
}

// Every FF followed by a zero byte, as an unsynchronising writer may do.
inline Bytes unsynchronise(const Bytes& bytes) {
  Bytes out;
  for (const unsigned char byte : bytes) {
    out.push_back(byte);
    if (byte == 0xFF) out.push_back(0);
  }
  return out;
}

// A tag: header, then body bytes (extended header, frames, ...), then zero padding; the size
// field counts body and padding.
inline Bytes tag(int version, const std::vector<Bytes>& parts, std::size_t padding = 0,
                 unsigned char flags = 0) {
  Bytes body;
  for (const Bytes& part : parts) body = body + part;
  body.resize(body.size() + padding, 0);
  return Bytes{'I', 'D', '3', static_cast<unsigned char>(version), 0, flags} + syncsafe(body.size()) + body;
}

// Bytes standing for audio: never zero, never a tag.
inline Bytes audio(std::size_t size = 1500) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(0x20 + (i * 7) % 200);
  return out;
}

struct WrittenFrame {
  std::string identifier;
  unsigned char status = 0, format = 0;
  Bytes content;
  bool operator==(const WrittenFrame&) const = default;
};

// A version-2.3 tag as this program writes it: header with a strict syncsafe size, frames up to
// the padding. Fails the test when the bytes are not such a tag.
struct WrittenTag {
  std::size_t size = 0;  // header included
  std::vector<WrittenFrame> frames;
  std::size_t padding = 0;

  explicit WrittenTag(const Bytes& file) {
    EXPECT_GE(file.size(), 10u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), std::string("ID3\3\0\0", 6));
    for (int i = 6; i < 10; ++i) EXPECT_LT(file[i], 0x80) << "syncsafe byte " << i;
    size = 10 + ((file[6] << 21) | (file[7] << 14) | (file[8] << 7) | file[9]);
    EXPECT_LE(size, file.size());
    std::size_t at = 10;
    while (at + 10 <= size && file[at] != 0) {
      WrittenFrame frame;
      frame.identifier.assign(file.begin() + at, file.begin() + at + 4);
      const std::size_t length = (file[at + 4] << 24) | (file[at + 5] << 16) | (file[at + 6] << 8) | file[at + 7];
      frame.status = file[at + 8];
      frame.format = file[at + 9];
      EXPECT_LE(at + 10 + length, size) << frame.identifier;
      frame.content.assign(file.begin() + at + 10, file.begin() + std::min(size, at + 10 + length));
      frames.push_back(frame);
      at += 10 + length;
    }
    padding = size - std::min(at, size);
    EXPECT_TRUE(std::all_of(file.begin() + at, file.begin() + size, [](unsigned char b) { return b == 0; }));
  }

  std::vector<std::string> identifiers() const {
    std::vector<std::string> out;
    for (const auto& frame : frames) out.push_back(frame.identifier);
    return out;
  }
  const WrittenFrame* find(const std::string& identifier) const {
    for (const auto& frame : frames)
      if (frame.identifier == identifier) return &frame;
    return nullptr;
  }
};

}  // namespace id3
