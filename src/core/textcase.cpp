/*
 * Works on UTF-8 text one code point at a time: decodeAt reads it, the C library's wide-character
 * tables map it and appendUtf8 writes it back. Upper and lower case need only caseOfEach, while
 * title and sentence case also take word spans from wordsOf and pass words to capitalized. Spans
 * are byte offsets, valid only for the very string they were taken from. Bytes outside any UTF-8
 * sequence are copied unchanged and end a word.
 */
#include "core/textcase.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "platform/text.h"

namespace {

// The case tables of the C library for UTF-8, whatever locale the program runs in.
locale_t utf8Locale() {
  // Made once at the first call and kept for the rest of the program. Where the system has no
  // C.UTF-8, the plain C locale takes its place.
  static const locale_t locale = [] {
    locale_t found = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return found ? found : ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
  }();
  return locale;
}

// The code point at the text's position and the bytes it takes; a byte of no UTF-8 sequence stands
// for itself and is never changed.
struct Decoded {
  char32_t codePoint;
  std::size_t length;
  bool valid;
};

// Needs at < text.size(). The top bits of the first byte give the length, and a sequence cut off
// by the end of the text counts as invalid, with a length of 1 so that callers still move forward.
Decoded decodeAt(std::string_view text, std::size_t at) {
  const auto byte = static_cast<unsigned char>(text[at]);
  const std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return {byte, 1, false};
  // The mask keeps the payload bits of the first byte: for C3 A9 the length is 2, C3 & 1F is 3,
  // and (3 << 6) | 29 gives E9, "é".
  char32_t codePoint = length == 1 ? byte : byte & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != 0x80) return {byte, 1, false};
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  return {codePoint, length, true};
}

enum class Letter { upper, lower };

// One code point becomes one code point, so "ß" cannot turn into "SS". The encoded length can
// still change: the three-byte Kelvin sign lowers to a one-byte "k".
void appendChanged(std::string& out, std::string_view text, const Decoded& decoded, std::size_t at, Letter letter) {
  if (!decoded.valid) {
    out.append(text.substr(at, decoded.length));
    return;
  }
  const auto wide = static_cast<wint_t>(decoded.codePoint);
  appendUtf8(out, static_cast<char32_t>(letter == Letter::upper ? ::towupper_l(wide, utf8Locale())
                                                                : ::towlower_l(wide, utf8Locale())));
}

bool isLetterOrDigit(const Decoded& decoded) {
  return decoded.valid && ::iswalnum_l(static_cast<wint_t>(decoded.codePoint), utf8Locale());
}

// Letters and digits, and the apostrophes inside a word ("don't", "rock’n’roll").
bool isWordPart(std::string_view text, std::size_t at, const Decoded& decoded, bool inWord) {
  if (isLetterOrDigit(decoded)) return true;
  const bool apostrophe = decoded.codePoint == U'\'' || decoded.codePoint == U'\u2019';
  // An apostrophe needs a word before it and a letter or digit right after it, so the one closing
  // "dogs'" stays outside the word.
  return inWord && apostrophe && at + decoded.length < text.size() &&
         isLetterOrDigit(decodeAt(text, at + decoded.length));
}

// A capital sigma that ends a word is a final sigma in lower case.
bool isFinalSigma(std::string_view text, std::size_t at, const Decoded& decoded, bool afterLetter) {
  // "ΟΔΟΣ" becomes "οδος" with the final form, while a sigma standing alone has no letter before
  // it and takes the ordinary one.
  return decoded.codePoint == U'\u03A3' && afterLetter &&
         (at + decoded.length == text.size() || !isLetterOrDigit(decodeAt(text, at + decoded.length)));
}

std::string caseOfEach(std::string_view text, Letter letter) {
  std::string out;
  bool afterLetter = false;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decodeAt(text, at);
    if (letter == Letter::lower && isFinalSigma(text, at, decoded, afterLetter)) appendUtf8(out, U'\u03C2');
    else appendChanged(out, text, decoded, at, letter);
    // Taken from the input, not from the changed output, and ready for the next code point's sigma
    // test.
    afterLetter = isLetterOrDigit(decoded);
    at += decoded.length;
  }
  return out;
}

struct Word {
  std::size_t begin, end;
};

// The end is one past the last byte: "don't stop" gives {0, 5} and {6, 10}.
std::vector<Word> wordsOf(std::string_view text) {
  std::vector<Word> words;
  bool inWord = false;
  for (std::size_t at = 0; at < text.size();) {
    const Decoded decoded = decodeAt(text, at);
    const bool part = isWordPart(text, at, decoded, inWord);
    // Opens the word with no length; the next line extends it, as it does for each further part.
    if (part && !inWord) words.push_back({at, at});
    if (part) words.back().end = at + decoded.length;
    inWord = part;
    at += decoded.length;
  }
  return words;
}

// The word must not be empty, since its first code point is decoded unchecked; callers pass text
// that starts at a word found by wordsOf. A leading digit has no capital, so "2ND" becomes "2nd".
std::string capitalized(std::string_view word, bool lowerTheRest) {
  const Decoded first = decodeAt(word, 0);
  std::string out;
  appendChanged(out, word, first, 0, Letter::upper);
  const std::string_view rest = word.substr(first.length);
  return out + (lowerTheRest ? caseOfEach(rest, Letter::lower) : std::string(rest));
}

std::string titleCase(std::string_view text, const std::vector<std::string>& givenSmallWords) {
  std::vector<std::string> smallWords;
  // Lowered here so that a list entry such as "Of" still matches, as the text's words are compared
  // in lower case.
  for (const std::string& word : givenSmallWords) smallWords.push_back(caseOfEach(word, Letter::lower));
  const std::vector<Word> words = wordsOf(text);
  std::string out;
  std::size_t done = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word = text.substr(words[i].begin, words[i].end - words[i].begin);
    // Spaces and punctuation between words are copied as they stand; done marks the end of the
    // last word written.
    out.append(text.substr(done, words[i].begin - done));
    const std::string lower = caseOfEach(word, Letter::lower);
    // With "of" and "the" as small words, "the lord OF the rings" becomes "The Lord of the Rings":
    // the first "the" is kept out by i > 0.
    const bool small = i > 0 && i + 1 < words.size() &&
                       std::find(smallWords.begin(), smallWords.end(), lower) != smallWords.end();
    out += small ? lower : capitalized(word, true);
    done = words[i].end;
  }
  return out.append(text.substr(done));
}

std::string sentenceCase(std::string_view text) {
  const std::string lower = caseOfEach(text, Letter::lower);
  // Taken from the lowered text, because lowering can change byte lengths and shift the offsets.
  const std::vector<Word> words = wordsOf(lower);
  if (words.empty()) return lower;
  // "(HELLO World)" is lowered, then capitalized from byte 1 on, giving "(Hello world)".
  return lower.substr(0, words.front().begin) + capitalized(std::string_view(lower).substr(words.front().begin), false);
}

}  // namespace

// Names match exactly, in lower case; "Title" gives nothing.
std::optional<CaseMode> caseModeNamed(std::string_view name) {
  if (name == "title") return CaseMode::title;
  if (name == "upper") return CaseMode::upper;
  if (name == "lower") return CaseMode::lower;
  if (name == "sentence") return CaseMode::sentence;
  return std::nullopt;
}

const std::vector<std::string>& defaultSmallWords() {
  static const std::vector<std::string> words = {"a",  "an", "and", "as", "at", "but", "by", "for", "from", "in", "into",
                                                 "nor", "of", "on",  "or", "the", "to", "vs", "via", "with"};
  return words;
}

// Only title case uses smallWords. Left at its empty default, it capitalizes every word, so a
// caller wanting the usual list passes defaultSmallWords().
std::string changeCase(std::string_view text, CaseMode mode, const std::vector<std::string>& smallWords) {
  switch (mode) {
    case CaseMode::upper: return caseOfEach(text, Letter::upper);
    case CaseMode::lower: return caseOfEach(text, Letter::lower);
    case CaseMode::sentence: return sentenceCase(text);
    case CaseMode::title: break;
  }
  return titleCase(text, smallWords);
}

// Maps letter by letter, so "ß" and "ss" stay different.
std::string foldCase(std::string_view text) { return caseOfEach(text, Letter::lower); }
