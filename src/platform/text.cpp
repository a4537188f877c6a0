/*
 * Converts text between UTF-8, UTF-16 and single-byte text, and trims, cuts, compares and reads
 * numbers from it. What the function names call Ansi is UTF-8 here. Decoding goes through one
 * strict sequence reader, and its callers differ in what they do with a byte it refuses: take it
 * as Windows-1252, stop there, or judge the whole text not to be UTF-8. The functions keep no
 * state between calls.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// Windows-1252 characters of bytes 0x80-0x9F; the five holes keep their C1 code.
constexpr std::array<char16_t, 32> cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F the byte is its own code point: 0xE9 gives U+00E9, while 0x85 reads entry 5 of
// the table.
char32_t cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return cp1252High[byte - 0x80];
  return byte;
}


// Past U+FFFF the character becomes a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D
// give 0xD83D and lower ten bits 0x200 give 0xDE00.
void appendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Length of the well-formed UTF-8 sequence at pos (overlongs, surrogates and values past
// U+10FFFF refused), or 0 when there is none; cp receives its value.
std::size_t utf8SequenceAt(std::string_view s, std::size_t pos, char32_t& cp) {
  // The caller must pass a pos inside the text; it is not checked here.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t length;
  char32_t minimum;
  // The lead byte gives the length, the smallest value that needs that length and the top bits. C0
  // and C1 could only begin overlong forms, and F5 upward values past U+10FFFF, so they are
  // refused together with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, minimum = 0x80, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, minimum = 0x800, cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, minimum = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (pos + length > s.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 80 has the right shape but gives 0, below
  // 0x800, and ED A0 80 gives the surrogate 0xD800.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

bool isValidUtf8(std::string_view s) {
  char32_t cp;
  for (std::size_t pos = 0; pos < s.size();) {
    const std::size_t length = utf8SequenceAt(s, pos, cp);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

// The code point is not checked, so a caller must keep surrogates out, as utf16ToAnsi does.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf16ToAnsi(std::u16string_view text) {
  // The ASCII start, which is most often the whole text, in one piece.
  const auto ascii = static_cast<std::size_t>(
      std::find_if(text.begin(), text.end(), [](char16_t unit) { return unit >= 0x80; }) - text.begin());
  std::string out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(ascii));
  if (ascii == text.size()) return out;
  out.reserve(text.size());
  for (std::size_t i = ascii; i < text.size(); ++i) {
    char32_t unit = text[i];
    // A high half followed by a low one is joined: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // U+1F600. The extra step of i skips the low half.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      // A half without its partner has no valid UTF-8 form.
      appendUtf8(out, replacementCharacter);
    } else {
      appendUtf8(out, unit);
    }
  }
  return out;
}

std::u16string ansiToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for any input: a sequence never gives more units than it has bytes, four bytes giving
  // two.
  out.reserve(text.size());
  char32_t cp;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = utf8SequenceAt(text, pos, cp);
    if (length == 0) {
      // Only the refused byte is taken as Windows-1252; decoding resumes at the next one, so valid
      // UTF-8 after a stray byte still reads correctly.
      appendUtf16(out, cp1252ToCodePoint(static_cast<unsigned char>(text[pos])));
      ++pos;
    } else {
      appendUtf16(out, cp);
      pos += length;
    }
  }
  return out;
}

std::string latin1ToAnsi(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) appendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::string> ansiToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char16_t unit : ansiToUtf16(text)) {
    // One character that does not fit refuses the whole text. 0x80-0x9F is refused too, because
    // latin1ToAnsi reads those bytes as Windows-1252: U+0080 would come back as U+20AC. Characters
    // past U+FFFF fail as surrogates.
    if (unit > 0xFF || (unit >= 0x80 && unit <= 0x9F)) return std::nullopt;
    out += static_cast<char>(unit);
  }
  return out;
}

// The choice is made for the text as a whole: a single malformed sequence has every byte read as
// Windows-1252.
std::string eightBitToAnsi(std::string_view bytes) {
  return isValidUtf8(bytes) ? std::string(bytes) : latin1ToAnsi(bytes);
}

// A character cut off at the end is dropped whole, as is everything after the first malformed
// byte.
std::string utf8PrefixToAnsi(std::string_view bytes) {
  char32_t cp;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = utf8SequenceAt(bytes, pos, cp);
    if (length == 0) break;
    pos += length;
  }
  return std::string(bytes.substr(0, pos));
}

std::string trimText(std::string_view text) {
  std::size_t first = 0;
  std::size_t last = text.size();
  // Tag fields are read from zero-filled buffers: their zero tails are skipped a word at a time.
  for (std::uint64_t word = 0; last - first >= sizeof word; last -= sizeof word) {
    // Copied out because the tail need not be aligned for a 64-bit read. With "abc" and 17 zeros,
    // last goes 20, 12, 4, and the byte loop below takes the final zero.
    std::memcpy(&word, text.data() + last - sizeof word, sizeof word);
    if (word != 0) break;
  }
  while (first < last && static_cast<unsigned char>(text[first]) <= 32) ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32) --last;
  return std::string(text.substr(first, last - first));
}

std::string cutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[end] is the first byte to go. Cutting "a€" (61 E2 82 AC) to 3 bytes steps back from AC
  // over 82 to E2 and leaves "a".
  std::size_t end = maxBytes;
  // Step back over continuation bytes to the start of the character that would be split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

// Takes leading spaces, one sign and a hexadecimal prefix ($, x or 0x); anything else that is not
// a digit, trailing spaces included, gives nothing.
std::optional<std::int32_t> readInteger(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int base = 10;
  if (pos < text.size() && text[pos] == '$') {
    base = 16, ++pos;
  } else if (pos < text.size() && (text[pos] == 'x' || text[pos] == 'X')) {
    base = 16, ++pos;
  } else if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16, pos += 2;
  }
  // Empty text, or a sign or prefix with no digit after it, is not a number.
  if (pos >= text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    value = value * base + digit;
    // Checked at each digit, so value stays within 32 bits before the next multiplication and can
    // not overflow its 64.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 16) {
    // Hexadecimal spells the 32 bits themselves, as the usual conversion does.
    const auto bits = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1. The negation is done unsigned, since the
    // lowest 32-bit value has no signed opposite.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(bits)) : bits;
  }
  // The negative side reaches one further: -2147483648 is read, 2147483648 is not.
  if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return std::nullopt;
  return negative ? static_cast<std::int32_t>(0 - static_cast<std::int64_t>(value))
                  : static_cast<std::int32_t>(value);
}

bool equalsIgnoringAsciiCase(std::string_view one, std::string_view other) {
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The sizes are compared first, as std::equal takes the second range to be as long as the first.
  return one.size() == other.size() &&
         std::equal(one.begin(), one.end(), other.begin(), [&](char a, char b) { return lower(a) == lower(b); });
}

// Bytes of multi-byte UTF-8 characters lie above 0x7F and stay as they are, whatever the locale.
std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Letters beyond ASCII keep their case, so the length in bytes does not change.
std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}
