// Text inside ID3v2 frames: what the reader makes of it, and the two encodings a version-2.3 tag is
// written in.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum TextEncoding : unsigned char { latin1 = 0, utf16 = 1, utf16BigEndian = 2, utf8 = 3 };

// Text in the given encoding as the reader shows it: trimmed, in ANSI.
std::string decodeText(unsigned char encoding, std::string_view bytes);
// Where the bytes behind a terminated string start; 0 when the string has no terminator.
std::size_t descriptionEnd(unsigned char encoding, std::string_view bytes);

// The text behind the description of a COMM (which has a language first) or WXXX frame's content,
// as the reader shows it; a link is always ISO-8859-1.
std::string textBehindDescription(std::string_view content, std::size_t slot);
// True when the COMM or WXXX content has a description that reads as text.
bool hasDescription(std::string_view content, std::size_t slot);
// True when a later COMM or WXXX content takes the place of the one shown so far. The user's own
// frame has no description; those with one (iTunNORM, ...) never hide it.
bool replacesShownFrame(std::string_view shown, std::string_view later, std::size_t slot);

// One string of a frame, without its terminator, as UTF-16 code units; a byte-order mark is
// honoured and dropped.
std::u16string textUnits(unsigned char encoding, std::string_view bytes);
// True when every unit has an ISO-8859-1 byte that readers do not take for Windows-1252.
bool fitsLatin1(std::u16string_view units);
// The units in ISO-8859-1 (encoding 0, when they fit) or UTF-16 with a byte-order mark (1),
// without a terminator.
std::string encodeUnits(unsigned char encoding, std::u16string_view units);
// The terminator of a string in the encoding: one zero byte, or two.
std::string terminator(unsigned char encoding);
// The ISO-8859-1 bytes of a link as the reader decoded it (bytes 0x80-0x9F included); a character
// that has no byte becomes "?".
std::string linkBytes(std::string_view link);
