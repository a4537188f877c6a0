/*
 * Turns names and values that may hold any bytes into text for one-line fields, JSON and the
 * terminal. The line form escapes four characters and passes other bytes through, while the JSON
 * form must first become valid UTF-8: the text is walked sequence by sequence, stray bytes are
 * replaced, and only then are quotes and control characters escaped. When something was replaced,
 * jsonMember adds a percent-encoded copy, so that the original bytes can be got back.
 */
#include "cli/escaping.h"

#include <cstdint>
#include <cstdio>

namespace {

// Length of the valid UTF-8 sequence at position, or 0 when the byte there starts none.
std::size_t utf8SequenceLength(std::string_view text, std::size_t position) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(position);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 could only start overlong forms, and leads above F4 only codes beyond 10FFFF, so
  // they are refused along with bare continuation bytes. E2 82 AC, for example, starts with code 2
  // and builds up to 20AC in the loop below.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (position + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(position + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(position + i) & 0x3F);
  }
  // Only the shortest form passes: E0 80 80 would be code 0 in three bytes. ED A0 80 gives D800, a
  // surrogate, which UTF-8 does not allow.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

std::string hexByte(std::uint8_t byte, const char* format) {
  char text[8];
  std::snprintf(text, sizeof text, format, byte);
  return text;
}

// The JSON string literal of valid UTF-8 text, stray bytes already replaced.
std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (byte < 0x20 || byte == 0x7F) out += hexByte(byte, "\\u%04x");
    else out += c;
  }
  return out + "\"";
}

// The text with each stray byte replaced by U+FFFD; stray tells whether there was one.
std::string validUtf8(std::string_view text, bool& stray) {
  std::string valid;
  stray = false;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      stray = true;
      // Only one byte is passed over, so a good character behind a broken sequence survives: E2 82
      // 41 gives two U+FFFD and then A.
      ++i;
    } else {
      valid.append(text.substr(i, length));
      i += length;
    }
  }
  return valid;
}

bool unreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~' || c == '/';
}

}  // namespace

void appendEscapedLine(std::string& out, std::string_view text) {
  std::size_t plain = 0;  // start of the characters not yet appended
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tab, line feed and carriage return lie below 14: one test passes over nearly every byte.
    if (static_cast<unsigned char>(c) > '\r' && c != '\\') continue;
    const char escaped = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\0';
    if (escaped == '\0') continue;
    // Copies the run before this character in one go: for a, tab, b that is the a, then \t, and
    // the b follows after the loop.
    out.append(text, plain, i - plain);
    out += '\\';
    out += escaped;
    plain = i + 1;
  }
  out.append(text, plain);
}

std::string escapeLine(std::string_view text) {
  std::string out;
  appendEscapedLine(out, text);
  return out;
}

std::string jsonText(std::string_view text) {
  bool stray = false;
  return jsonString(validUtf8(text, stray));
}

std::string jsonMember(std::string_view name, std::string_view text) {
  bool stray = false;
  std::string member = jsonString(name) + ": " + jsonString(validUtf8(text, stray));
  if (!stray) return member;
  std::string bytes;
  // The percent sign is not unreserved and becomes %25 itself, so the bytes decode without doubt:
  // a, FF, % gives a%FF%25.
  for (const char c : text) bytes += unreserved(c) ? std::string(1, c) : hexByte(static_cast<std::uint8_t>(c), "%%%02X");
  return member + ", " + jsonString(std::string(name) + "_bytes") + ": " + jsonString(bytes);
}

std::string jsonArray(const std::vector<std::string>& items) {
  std::string array = "[";
  for (std::size_t i = 0; i < items.size(); ++i) array += (i == 0 ? "\n" : ",\n") + items[i];
  return array + "\n]\n";
}

std::string jsonMember(std::string_view name, long long number) {
  return jsonString(name) + ": " + std::to_string(number);
}

std::string terminalLines(std::string_view message) {
  std::string out;
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    out += message[i];
  }
  return out;
}
