// How velmora-tag writes names and values: escaped for its line formats, and as JSON.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// For one-line fields: backslash, tab, line feed and carriage return as \\, \t, \n and \r.
std::string escapeLine(std::string_view text);
void appendEscapedLine(std::string& out, std::string_view text);

// A JSON member "name": "text". Text that is not valid UTF-8 has each stray byte as U+FFFD there, and a
// second member "name_bytes" holding every byte: unreserved ASCII (A-Z a-z 0-9 - . _ ~ /) as it is,
// every other byte as %XX (percent-encoding, upper-case hexadecimal).
std::string jsonMember(std::string_view name, std::string_view text);
// A JSON string literal of the text, each byte that is not valid UTF-8 as U+FFFD.
std::string jsonText(std::string_view text);
// A JSON array of the JSON texts, one a line.
std::string jsonArray(const std::vector<std::string>& items);
// A JSON member with a number.
std::string jsonMember(std::string_view name, long long number);

// A message for the terminal: each "\r\n" inside becomes a plain line feed.
std::string terminalLines(std::string_view message);
