/*
 * Finds the sample count and sample rate of a Musepack stream without decoding audio.
 * readMusepackLength skips leading ID3v2 tags and lets the signature choose the path. Version 7
 * has a fixed header that is read in one piece, while version 8 is walked packet by packet until
 * the stream header packet turns up, whose payload is then parsed. Both paths end in a
 * StreamLength, and a short read or an impossible value ends them with nothing.
 */
#include "analysis/musepackinfo.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/id3v2/id3v2skip.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

// Version 7 indexes this with two bits, which always fit; version 8 has three bits and must check
// the range.
constexpr std::array<std::uint32_t, 4> sampleRates = {44100, 48000, 37800, 32000};
// 64-bit, so that a product with a 32-bit frame count cannot overflow.
constexpr std::uint64_t samplesPerFrame = 1152;

// Version 7: "MP+", the version in the low half of the fourth byte, then 32-bit little-endian words.
constexpr std::int32_t sv7HeaderSize = 24;
// The top bit of the word is the flag, and the eleven bits below it, 20 to 30, hold the last
// frame's sample count.
constexpr std::uint32_t sv7Gapless = 0x80000000u;
constexpr int sv7LastFrameShift = 20;
constexpr std::uint32_t sv7LastFrameMask = 0x7FF;

// Version 8: "MPCK", then packets of a two-letter key, a size that counts the key and itself, and a
// payload. The stream header comes before the first audio packet.
constexpr int largestSizeBytes = 9;
// More than the parser can use: 5 skipped bytes, two numbers of at most 9 and one byte make 24.
constexpr std::int64_t largestHeaderPacket = 64;
constexpr int sv8RateShift = 5;

std::optional<StreamLength> readVersion7(const std::uint8_t* header) {
  const std::uint32_t frames = littleEndian32(header + 4);
  const std::uint32_t flags = littleEndian32(header + 8);
  const std::uint32_t gapless = littleEndian32(header + 20);
  // Also keeps frames - 1 below from wrapping around.
  if (frames == 0) return std::nullopt;
  StreamLength length;
  length.sampleRate = sampleRates[(flags >> 16) & 3];
  // With 10 frames and 500 here, a gapless stream has 9 * 1152 + 500 = 10868 samples; without the
  // flag, or with 0 here, it has 11520.
  const std::uint64_t lastFrame = (gapless >> sv7LastFrameShift) & sv7LastFrameMask;
  // A gapless stream says how many samples its last frame holds; others fill it.
  length.samples = (gapless & sv7Gapless) && lastFrame > 0 ? (frames - 1) * samplesPerFrame + lastFrame
                                                           : frames * samplesPerFrame;
  return length;
}

// Reads the variable-length numbers of version 8: seven bits a byte, the high bit saying more follow.
class NumberReader {
public:
  // Keeps only the pointer, so the bytes must outlive the reader.
  NumberReader(const std::uint8_t* bytes, std::size_t size) : bytes_(bytes), size_(size) {}

  // The highest bits come first: 81 00 gives 1 * 128 + 0 = 128. Nine bytes carry 63 bits, so the
  // value cannot overflow. Nothing is returned when the bytes run out or the ninth still announces
  // another.
  std::optional<std::uint64_t> next() {
    std::uint64_t value = 0;
    for (int count = 0; count < largestSizeBytes && at_ < size_; ++count) {
      const std::uint8_t byte = bytes_[at_++];
      value = (value << 7) | (byte & 0x7F);
      if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
  }
  std::optional<std::uint8_t> byte() { return at_ < size_ ? std::optional<std::uint8_t>(bytes_[at_++]) : std::nullopt; }
  std::size_t position() const { return at_; }

private:
  const std::uint8_t* bytes_;
  std::size_t size_;
  std::size_t at_ = 0;
};

std::optional<StreamLength> readStreamHeaderPacket(const std::uint8_t* payload, std::size_t size) {
  NumberReader reader(payload, size);
  // A 32-bit checksum and the version byte come first.
  for (int skipped = 0; skipped < 5; ++skipped)
    if (!reader.byte()) return std::nullopt;
  const std::optional<std::uint64_t> samples = reader.next();
  const std::optional<std::uint64_t> silence = reader.next();
  const std::optional<std::uint8_t> rateAndBands = reader.byte();
  // Silence is taken off the sample count, so a larger value would wrap the unsigned difference.
  if (!samples || !silence || !rateAndBands || *samples == 0 || *silence > *samples) return std::nullopt;
  // The rate is in the top three bits: 0x2F gives 1, which is 48000 Hz. Indexes 4 to 7 have no
  // entry.
  const std::uint8_t rateIndex = *rateAndBands >> sv8RateShift;
  if (rateIndex >= sampleRates.size()) return std::nullopt;
  return StreamLength{*samples - *silence, sampleRates[rateIndex]};
}

// The position is that of the first packet, just behind the signature.
std::optional<StreamLength> readVersion8(InputFile& file, std::int64_t position) {
  while (position < file.size()) {
    std::uint8_t head[2 + largestSizeBytes];
    // Near the end of the file fewer than 11 bytes may be left; a packet needs at least its key
    // and one size byte.
    const std::int32_t count = static_cast<std::int32_t>(std::min<std::int64_t>(sizeof head, file.size() - position));
    if (count < 3 || !file.readAt(position, head, count)) return std::nullopt;
    NumberReader sizeReader(head + 2, static_cast<std::size_t>(count - 2));
    const std::optional<std::uint64_t> packetSize = sizeReader.next();
    const std::size_t headSize = 2 + sizeReader.position();
    // A size below its own head would make the payload size wrap, and a size of 0 would keep the
    // loop on the same packet for ever.
    if (!packetSize || *packetSize < headSize) return std::nullopt;
    if (std::memcmp(head, "AP", 2) == 0 || std::memcmp(head, "SE", 2) == 0) return std::nullopt;
    if (std::memcmp(head, "SH", 2) == 0) {
      // A longer packet is cut to the buffer, since the fields used stand at its front.
      const std::int64_t payloadSize = std::min<std::int64_t>(*packetSize - headSize, largestHeaderPacket);
      std::uint8_t payload[largestHeaderPacket];
      if (!file.readAt(position + static_cast<std::int64_t>(headSize), payload, static_cast<std::int32_t>(payloadSize)))
        return std::nullopt;
      return readStreamHeaderPacket(payload, static_cast<std::size_t>(payloadSize));
    }
    // Tested before the cast and the sum, so the position cannot overflow on a huge stated size.
    if (*packetSize > static_cast<std::uint64_t>(file.size())) return std::nullopt;
    position += static_cast<std::int64_t>(*packetSize);
  }
  return std::nullopt;
}

}  // namespace

std::optional<StreamLength> readMusepackLength(InputFile& file) {
  const std::int64_t start = leadingId3v2TagsEnd(file, file.size());
  std::uint8_t header[sv7HeaderSize];
  // Four bytes are enough to tell the versions apart; asking for the full version 7 header here
  // would turn away a shorter version 8 file.
  if (start < 0 || file.size() - start < 4 || !file.readAt(start, header, 4)) return std::nullopt;
  if (std::memcmp(header, "MPCK", 4) == 0) return readVersion8(file, start + 4);
  // Only the low half of the byte counts, so 0x17 passes as version 7 just like 0x07.
  if (std::memcmp(header, "MP+", 3) != 0 || (header[3] & 0x0F) != 7) return std::nullopt;
  if (!file.readAt(start, header, sv7HeaderSize)) return std::nullopt;
  return readVersion7(header);
}
