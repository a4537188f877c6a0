// Small FLAC files built in code: the stream marker, metadata blocks, and bytes standing for frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testfiles.h"

namespace flacfixture {

// The type goes without the last-block flag and the data without its four-byte header; file() adds
// both and parse() strips them.
struct Block {
  unsigned char type;
  Bytes data;
};

// The defaults give 441000 / 44100 = 10 seconds. channels must be at least 1, as it is stored less
// one, and totalSamples must stay below 2^36 or it would run into the bits above it.
inline Bytes streamInfo(std::uint32_t sampleRate = 44100, std::uint64_t totalSamples = 441000, unsigned channels = 2) {
  Bytes out;
  appendBigEndian(out, 4096, 2);
  appendBigEndian(out, 4096, 2);
  appendBigEndian(out, 0, 3);
  appendBigEndian(out, 0, 3);
  // From the top: 20 bits of sample rate, 3 of channels less one, 5 of bits per sample less one
  // (15 for 16 bits) and 36 of total samples, hence the shifts 44, 41 and 36.
  const std::uint64_t packed = (std::uint64_t{sampleRate} << 44) | (std::uint64_t{channels - 1} << 41) |
                               (std::uint64_t{15} << 36) | totalSamples;
  appendBigEndian(out, packed, 8);
  out.resize(34, 0xAB);  // the MD5 signature
  return out;
}

// Lengths here are little-endian, unlike those in the block headers. Vendor "v" with "TITLE=Old"
// takes 4 + 1 + 4 + 4 + 9 = 22 bytes.
inline Bytes comments(const std::string& vendor, const std::vector<std::string>& list) {
  Bytes out;
  appendLittleEndian(out, vendor.size(), 4);
  appendText(out, vendor);
  appendLittleEndian(out, list.size(), 4);
  for (const std::string& comment : list) {
    appendLittleEndian(out, comment.size(), 4);
    appendText(out, comment);
  }
  return out;
}

// Wraps at 256, so seed 1 gives 1, 30, 59 and so on; different seeds keep blocks of equal size
// distinguishable.
inline Bytes patterned(std::size_t size, unsigned seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>(i * 29 + seed);
  return out;
}

// Frames start with the sync code; the rest is a pattern that must come through unchanged.
inline Bytes audio(std::size_t size = 3000) {
  // The size must be at least 2, as the first two bytes are overwritten.
  Bytes out = patterned(size, 5);
  out[0] = 0xFF;
  out[1] = 0xF8;
  return out;
}

inline Bytes file(const std::vector<Block>& blocks, const Bytes& prefix = {}, const Bytes& frames = audio()) {
  Bytes out = prefix;
  appendText(out, "fLaC");
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The top bit marks the last block; without it a reader would take the frames for another
    // header.
    out.push_back(static_cast<unsigned char>(blocks[i].type | (i + 1 == blocks.size() ? 0x80 : 0)));
    appendBigEndian(out, blocks[i].data.size(), 3);
    out.insert(out.end(), blocks[i].data.begin(), blocks[i].data.end());
  }
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

struct Parsed {
  // Where the "fLaC" marker stands, not the first block behind it.
  std::size_t metadataStart = 0;
  std::size_t audioStart = 0;
  std::vector<Block> blocks;
};

// An independent reader of what was written: the blocks up to the one marked last.
inline Parsed parse(const Bytes& bytes, std::size_t start = 0) {
  Parsed parsed;
  parsed.metadataStart = start;
  std::size_t at = start + 4;
  // Stops after the flagged block, or when no whole header is left. The second condition also
  // keeps the start of the copied data within the bytes; its end is clamped for a block that was
  // cut short.
  for (bool last = false; !last && at + 4 <= bytes.size();) {
    last = (bytes[at] & 0x80) != 0;
    const std::size_t length = (std::size_t{bytes[at + 1]} << 16) | (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    parsed.blocks.push_back({static_cast<unsigned char>(bytes[at] & 0x7F),
                             Bytes(bytes.begin() + static_cast<long>(at + 4),
                                   bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 4 + length)))});
    at += 4 + length;
  }
  parsed.audioStart = at;
  return parsed;
}

}  // namespace flacfixture
