/*
 * Turns the raw bytes of ID3v2 strings into ANSI text and typed text back into frame bytes.
 * Reading COMM or WXXX content skips the encoding byte (and a comment's language), finds where the
 * description ends and decodes what follows; the same split decides which of several frames is
 * shown. Writing goes through UTF-16 units, which are tested for ISO-8859-1 before they are
 * encoded.
 */
#include "formats/id3v2/id3v2text.h"

#include <algorithm>
#include <map>

#include "formats/id3v2/id3v2frames.h"
#include "platform/text.h"
#include "platform/byteorder.h"

namespace {

bool isUtf16(unsigned char encoding) { return encoding == utf16 || encoding == utf16BigEndian; }

// The cut is clamped to the content's size because substr throws when it starts past the end; a
// comment of only three bytes gives an empty view.
std::string_view descriptionAndText(std::string_view content, std::size_t slot) {
  return content.substr(std::min<std::size_t>(content.size(), slot == slotComment ? 4u : 1u));
}

}  // namespace

// ISO-8859-1 is trimmed before its conversion, which gives the same text without converting the
// zero bytes that fill the reader's 500-byte buffer.
std::string decodeText(unsigned char encoding, std::string_view bytes) {
  switch (encoding) {
    case latin1: return latin1ToAnsi(trimText(bytes));
    case utf8: return trimText(utf8PrefixToAnsi(bytes));
    // An encoding byte above 3 also lands here and is read as UTF-16.
    default: return trimText(utf16ToAnsi(utf16Units(bytesOf(bytes), encoding == utf16BigEndian, true)));
  }
}

std::size_t descriptionEnd(unsigned char encoding, std::string_view bytes) {
  if (!isUtf16(encoding)) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? 0 : zero + 1;
  }
  // Steps by whole units, so zeros from two neighbouring units are not taken for a terminator: 41
  // 00 00 01 00 00 gives 6, not 3.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
  return 0;
}

std::string textBehindDescription(std::string_view content, std::size_t slot) {
  if (content.empty()) return {};
  const auto encoding = static_cast<unsigned char>(content[0]);
  std::string_view rest = descriptionAndText(content, slot);
  // Without a terminator nothing is removed, and the whole rest counts as the text.
  rest.remove_prefix(descriptionEnd(encoding, rest));
  return decodeText(slot == slotURL ? static_cast<unsigned char>(latin1) : encoding, rest);
}

// The content must hold at least its encoding byte.
bool hasDescription(std::string_view content, std::size_t slot) {
  const auto encoding = static_cast<unsigned char>(content[0]);
  const std::string_view rest = descriptionAndText(content, slot);
  const std::size_t end = descriptionEnd(encoding, rest);
  if (end == 0) return !rest.empty();
  return !decodeText(encoding, rest.substr(0, end)).empty();
}

bool replacesShownFrame(std::string_view shown, std::string_view later, std::size_t slot) {
  return shown.empty() || hasDescription(shown, slot) || !hasDescription(later, slot);
}

std::u16string textUnits(unsigned char encoding, std::string_view bytes) {
  if (isUtf16(encoding)) return utf16Units(bytesOf(bytes), encoding == utf16BigEndian, true);
  if (encoding == utf8) return ansiToUtf16(bytes);
  std::u16string units;  // each ISO-8859-1 byte is its own code point
  for (const char byte : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(byte));
  return units;
}

bool fitsLatin1(std::u16string_view units) {
  return std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF); });
}

std::string encodeUnits(unsigned char encoding, std::u16string_view units) {
  // Each unit keeps just its low byte, so fitsLatin1 must have held for the units.
  if (encoding == latin1) return {units.begin(), units.end()};
  std::string out = "\xFF\xFE";
  for (const char16_t unit : units) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

std::string terminator(unsigned char encoding) { return std::string(isUtf16(encoding) ? 2 : 1, '\0'); }

std::string linkBytes(std::string_view link) {
  static const std::map<char16_t, char> byteOf = [] {
    std::map<char16_t, char> table;
    // The table inverts the reader's own decoding, so a link that was read and not changed gets
    // its old bytes back.
    for (int byte = 1; byte < 256; ++byte)
      table[ansiToUtf16(latin1ToAnsi(std::string(1, static_cast<char>(byte))))[0]] = static_cast<char>(byte);
    return table;
  }();
  std::string out;
  for (const char16_t unit : ansiToUtf16(link)) {
    const auto found = byteOf.find(unit);
    out += found == byteOf.end() ? '?' : found->second;
  }
  return out;
}
