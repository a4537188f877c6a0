/*
 * Computes CRC-32 one byte at a time from a table built at compile time.
 */
#include "platform/crc32.h"

#include <array>

namespace {

constexpr std::array<std::uint32_t, 256> table = [] {
  std::array<std::uint32_t, 256> entries{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    // 0 - (crc & 1) is all ones when the low bit is set, else 0.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    entries[byte] = crc;
  }
  return entries;
}();

}  // namespace

std::uint32_t crc32(ByteSpan bytes, std::uint32_t crc) {
  // Undoes the previous call's final complement, so that blocks can be chained.
  crc = ~crc;
  for (const std::uint8_t byte : bytes) crc = table[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}
