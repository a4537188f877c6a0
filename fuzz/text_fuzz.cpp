// The text conversions and the strict integer reading on arbitrary bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzzfile.h"
#include "platform/text.h"
#include "utf8check.h"

namespace {

// When the prefix is the longer one, substr stops at the end of the whole text and the comparison
// fails, so no length check is needed.
bool isPrefix(std::string_view prefix, std::string_view whole) {
  return whole.substr(0, prefix.size()) == prefix;
}

// A high surrogate counts as paired only with a low one right behind it, and the pair is then
// skipped as one. D800 D800 DC00 is reported at its first unit, and so is a high surrogate at the
// very end.
bool hasLoneSurrogate(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      ++i;
    else if (units[i] >= 0xD800 && units[i] <= 0xDFFF)
      return true;
  }
  return false;
}

// Bytes 0x80 to 0x9F, for which checkConversions makes no claim about the ISO-8859-1 round trip.
bool hasC1Byte(std::string_view bytes) {
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) return true;
  return false;
}

// Builds the digits from the lowest up, each put in front, without padding: 255 gives "FF". The
// loop tests at its end, so 0 gives "0" and not an empty text.
std::string hexDigits(std::uint32_t value) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  do out.insert(out.begin(), digits[value % 16]);
  while ((value /= 16) != 0);
  return out;
}

void checkConversions(const std::string& bytes) {
  const bool valid = wellFormedUtf8(bytes);

  // Pairs the bytes as little-endian units, so 41 00 becomes U+0041; an odd last byte is dropped.
  // Lone surrogates can arise here, which is wanted for the check of utf16ToAnsi.
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
  const std::string fromUtf16 = utf16ToAnsi(units);
  fuzzCheck(wellFormedUtf8(fromUtf16), "utf16ToAnsi gives well-formed UTF-8");
  // A lone surrogate has no well-formed UTF-8, so such units cannot come back unchanged and only
  // the form of the output is checked for them.
  if (!hasLoneSurrogate(units)) fuzzCheck(ansiToUtf16(fromUtf16) == units, "UTF-16 round trip");

  const std::u16string wide = ansiToUtf16(bytes);
  // Malformed input is left out because utf16ToAnsi must give well-formed text, which could not
  // equal it.
  if (valid) fuzzCheck(utf16ToAnsi(wide) == bytes, "UTF-8 round trip through UTF-16");

  const std::string fromLatin1 = latin1ToAnsi(bytes);
  fuzzCheck(wellFormedUtf8(fromLatin1), "latin1ToAnsi gives well-formed UTF-8");
  if (!hasC1Byte(bytes)) fuzzCheck(ansiToLatin1(fromLatin1) == bytes, "ISO-8859-1 round trip");
  // An empty result makes no claim. Otherwise the comparison is with the decoded text and not with
  // the raw bytes, so it also holds for malformed input.
  if (const auto latin1 = ansiToLatin1(bytes))
    fuzzCheck(latin1ToAnsi(*latin1) == utf16ToAnsi(wide), "ansiToLatin1 keeps every character");

  const std::string eightBit = eightBitToAnsi(bytes);
  fuzzCheck(wellFormedUtf8(eightBit), "eightBitToAnsi gives well-formed UTF-8");
  fuzzCheck(!valid || eightBit == bytes, "eightBitToAnsi keeps valid UTF-8");

  const std::string prefix = utf8PrefixToAnsi(bytes);
  fuzzCheck(isPrefix(prefix, bytes) && wellFormedUtf8(prefix), "utf8PrefixToAnsi gives a valid prefix");
  fuzzCheck(!valid || prefix == bytes, "utf8PrefixToAnsi keeps valid UTF-8 whole");

  const std::string trimmed = trimText(bytes);
  // An empty result is found at position 0, so a text of blanks alone passes.
  fuzzCheck(bytes.find(trimmed) != std::string::npos, "trimText gives a part of the text");
  // The casts matter where char is signed: a byte from 0x80 up would be negative and fail the
  // comparison with 32.
  fuzzCheck(trimmed.empty() || (static_cast<unsigned char>(trimmed.front()) > 32 &&
                                static_cast<unsigned char>(trimmed.back()) > 32),
            "trimText leaves no code 0-32 at either end");
  fuzzCheck(trimText(trimmed) == trimmed, "trimText is idempotent");

  const std::string lowered = lowerAscii(bytes);
  fuzzCheck(lowered.size() == bytes.size() && lowered.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos,
            "lowerAscii lowers every ASCII letter and nothing else changes length");
}

// The first two checks hold for any bytes; the ones on whole characters need well-formed input,
// since otherwise there are no character borders to keep.
void checkCut(const std::string& bytes, std::size_t limit) {
  const std::string cut = cutText(bytes, limit);
  fuzzCheck(isPrefix(cut, bytes) && cut.size() <= limit, "cutText gives a prefix within the limit");
  fuzzCheck(bytes.size() > limit || cut == bytes, "cutText keeps a text that fits");
  if (wellFormedUtf8(bytes)) {
    fuzzCheck(wellFormedUtf8(cut), "cutText never splits a character");
    // A character has at most four bytes, so a cut in front of one loses at most three: two 4-byte
    // characters with limit 7 leave 4 bytes, and 4 + 4 > 7. Adding on the left avoids an unsigned
    // subtraction that could wrap.
    fuzzCheck(cut.size() + 4 > std::min(limit, bytes.size()), "cutText drops at most one character");
  }
}

void checkInteger(const std::string& text, std::int32_t number) {
  // Arbitrary text is mostly no number, so only an accepted one is checked, and only for its
  // character set.
  if (const auto value = readInteger(text))
    fuzzCheck(text.find_first_not_of(" +-$xX0123456789abcdefABCDEF") == std::string::npos,
              "readInteger accepts only blanks, signs, prefixes and digits");
  fuzzCheck(readInteger(std::to_string(number)) == number, "decimal text reads back");
  fuzzCheck(readInteger("  " + std::to_string(number)) == number, "leading blanks are skipped");
  fuzzCheck(readInteger(std::to_string(number) + " ") == std::nullopt, "nothing may follow the digits");
  // The cast keeps the bit pattern: -1 is spelled FFFFFFFF and has to read back as -1.
  const std::string hex = hexDigits(static_cast<std::uint32_t>(number));
  fuzzCheck(readInteger("$" + hex) == number && readInteger("0x" + hex) == number &&
                readInteger("x" + hex) == number,
            "hexadecimal text spells the 32 bits");
  // Moves the number 2^32 away from zero, so 5 becomes 4294967301. The low 32 bits stay the same,
  // so a reader that wrapped would return the number itself and be caught. The sum needs 64 bits.
  fuzzCheck(readInteger(std::to_string(static_cast<std::int64_t>(number) + (number < 0 ? -4294967296LL : 4294967296LL))) ==
                std::nullopt,
            "decimal out of 32-bit range is no number");
}

}  // namespace

// The two numbers must be taken first, because the last call consumes all remaining bytes as the
// text. The provider takes numbers from the end of the data, so the text is the front of the
// input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const auto limit = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  const auto number = input.ConsumeIntegral<std::int32_t>();
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  checkConversions(bytes);
  checkCut(bytes, limit);
  checkInteger(bytes, number);
  return 0;
}
