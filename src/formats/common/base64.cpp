/*
 * Converts bytes to Base64 text and back, three bytes against four characters, by packing each
 * group into a 24-bit number. Encoding cannot fail, while decoding gives up on the whole text at
 * the first group that breaks a rule.
 */
#include "formats/common/base64.h"

#include <algorithm>

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits of an alphabet character, or -1.
int sextet(char c) {
  const auto position = alphabet.find(c);
  return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

}  // namespace

std::string base64Encode(std::span<const std::uint8_t> bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = bytes[i] << 16;
    if (count > 1) group |= bytes[i + 1] << 8;
    if (count > 2) group |= bytes[i + 2];
    // A group of count bytes fills count + 1 characters: the single byte 0x4D makes the group
    // 0x4D0000, whose sextets 19 and 16 give "TQ==".
    for (std::size_t k = 0; k < 4; ++k)
      text += k <= count ? alphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
  }
  return text;
}

std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  // Stops at two, so a third "=" is looked up as a character and refused.
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  std::vector<std::uint8_t> bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Only the last group may be short; an "=" in an earlier one fails in sextet.
    const std::size_t characters = last ? 4 - padding : 4;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int value = k < characters ? sextet(text[i + k]) : 0;
      if (value < 0) return std::nullopt;
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // "TQ==" has two characters and so one byte, with the low 16 bits zero; "TR==" gives 0x4D1000
    // and is refused.
    const std::size_t count = characters - 1;
    // Bits below the last whole byte must be zero, or two texts would decode alike.
    if (count < 3 && (group & ((1u << (8 * (3 - count))) - 1)) != 0) return std::nullopt;
    for (std::size_t k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
  }
  return bytes;
}
