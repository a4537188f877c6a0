// Text conversions between the program's 8-bit ANSI text (UTF-8 here) and the encodings found in files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-16 code units (surrogate pairs joined; a lone surrogate becomes U+FFFD) to ANSI text.
std::string utf16ToAnsi(std::u16string_view text);
// ANSI text to UTF-16; bytes that are not valid UTF-8 are taken as Windows-1252 characters.
std::u16string ansiToUtf16(std::string_view text);

// ISO-8859-1 bytes to ANSI text; 0x80-0x9F are read as their Windows-1252 characters.
std::string latin1ToAnsi(std::string_view bytes);
// ANSI text to ISO-8859-1 bytes, or nothing when a character has no ISO-8859-1 byte
// (0x80-0x9F are refused too: a reader would take them as Windows-1252).
std::optional<std::string> ansiToLatin1(std::string_view text);

// 8-bit text of a file that names no encoding: kept when valid UTF-8, else read as Windows-1252.
std::string eightBitToAnsi(std::string_view bytes);

// UTF-8 from a file, decoded up to the first broken or cut sequence; what came before is the result.
std::string utf8PrefixToAnsi(std::string_view bytes);

// Removes characters with codes 0 to 32 from both ends.
std::string trimText(std::string_view text);

// The longest prefix of at most maxBytes bytes that does not split a UTF-8 character.
std::string cutText(std::string_view text, std::size_t maxBytes);

// Whole-text integer reading: optional leading blanks, optional sign, then decimal digits, or
// hexadecimal digits after "$", "x" or "0x". Nothing may follow. Out of 32-bit range is no number.
std::optional<std::int32_t> readInteger(std::string_view text);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, char32_t codePoint);

// ASCII-only lower and upper case.
std::string lowerAscii(std::string_view text);
std::string upperAscii(std::string_view text);
// Equal once both are lower-cased by lowerAscii.
bool equalsIgnoringAsciiCase(std::string_view one, std::string_view other);
