/*
 * Reads a JSON document into a tree of JsonValue by recursive descent. One position moves forward
 * through the text: parseValue looks at the next character, sets the type and hands over to the
 * method for it, which for arrays and objects calls parseValue again one level deeper. A method
 * that fails returns false, and its callers pass that up without reading on, so the position and
 * the first reason are still there when the error is written.
 */
#include "cli/jsonreader.h"

#include <cstdint>
#include <cstdlib>

#include "platform/text.h"

namespace {

// Deeper documents are refused rather than risk the stack.
constexpr int maxDepth = 200;

class Parser {
public:
  explicit Parser(std::string_view document) : text_(document) {}

  std::optional<JsonValue> document(std::string& error) {
    JsonValue value;
    if (parseValue(value, 0)) {
      skipSpace();
      // One good value is not enough: in [1] 2 the array is read, but the 2 left behind makes the
      // document fail.
      if (position_ == text_.size()) return value;
      fail("text after the end of the document");
    }
    // For [1,] this gives "not JSON at byte 3: a value expected", counting from 0.
    error = "not JSON at byte " + std::to_string(position_) + ": " + reason_;
    return std::nullopt;
  }

private:
  bool fail(const char* reason) {
    if (reason_.empty()) reason_ = reason;
    return false;
  }

  void skipSpace() {
    while (position_ < text_.size() &&
           (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n' || text_[position_] == '\r'))
      ++position_;
  }

  bool take(char expected) {
    skipSpace();
    if (position_ < text_.size() && text_[position_] == expected) {
      ++position_;
      return true;
    }
    return false;
  }

  bool takeWord(std::string_view word) {
    // Compares from the current position, where parseValue has seen the first letter but not
    // passed it; near the end of the text substr gives a shorter piece, which does not match.
    if (text_.substr(position_, word.size()) != word) return fail("unknown word");
    position_ += word.size();
    return true;
  }

  bool parseValue(JsonValue& value, int depth) {
    // The outermost value has depth 0, so a number inside 200 arrays is still read and one inside
    // 201 is refused.
    if (depth > maxDepth) return fail("nested too deeply");
    skipSpace();
    if (position_ >= text_.size()) return fail("unexpected end");
    switch (text_[position_]) {
      case '{': value.type = JsonValue::Type::object; return parseObject(value, depth);
      case '[': value.type = JsonValue::Type::array; return parseArray(value, depth);
      case '"': value.type = JsonValue::Type::string; return parseString(value.text);
      case 't': value.type = JsonValue::Type::boolean; value.boolean = true; return takeWord("true");
      case 'f': value.type = JsonValue::Type::boolean; return takeWord("false");
      case 'n': return takeWord("null");
      default: value.type = JsonValue::Type::number; return parseNumber(value.number);
    }
  }

  bool parseObject(JsonValue& value, int depth) {
    ++position_;
    if (take('}')) return true;
    do {
      skipSpace();
      std::string name;
      // Also reached after a comma, so a trailing one as in {"a":1,} fails here.
      if (position_ >= text_.size() || text_[position_] != '"') return fail("a member name expected");
      if (!parseString(name)) return false;
      if (!take(':')) return fail("':' expected");
      JsonValue member;
      if (!parseValue(member, depth + 1)) return false;
      // Repeated names are kept, in order; JsonValue::member finds the first.
      value.members.push_back({std::move(name), std::move(member)});
    } while (take(','));
    return take('}') || fail("'}' expected");
  }

  bool parseArray(JsonValue& value, int depth) {
    ++position_;
    if (take(']')) return true;
    do {
      JsonValue item;
      if (!parseValue(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
    } while (take(','));
    return take(']') || fail("']' expected");
  }

  bool parseNumber(double& number) {
    const std::size_t start = position_;
    while (position_ < text_.size() && std::string_view("+-0123456789.eE").find(text_[position_]) != std::string_view::npos)
      ++position_;
    const std::string digits(text_.substr(start, position_ - start));
    char* end = nullptr;
    number = std::strtod(digits.c_str(), &end);
    // An empty run means that the character starts no value at all; otherwise strtod must use up
    // the whole run, so 1-2 is refused.
    return (!digits.empty() && end == digits.c_str() + digits.size()) || fail("a value expected");
  }

  bool hexQuad(std::uint32_t& code) {
    if (position_ + 4 > text_.size()) return fail("short \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[position_++];
      code <<= 4;
      if (c >= '0' && c <= '9') code |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') code |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') code |= static_cast<std::uint32_t>(c - 'A' + 10);
      else return fail("bad \\u escape");
    }
    return true;
  }

  bool parseEscape(std::string& out) {
    if (position_ >= text_.size()) return fail("unexpected end");
    const char c = text_[position_++];
    switch (c) {
      case '"': case '\\': case '/': out += c; return true;
      case 'b': out += '\b'; return true;
      case 'f': out += '\f'; return true;
      case 'n': out += '\n'; return true;
      case 'r': out += '\r'; return true;
      case 't': out += '\t'; return true;
      case 'u': break;
      default: return fail("unknown escape");
    }
    std::uint32_t code = 0;
    if (!hexQuad(code)) return false;
    if (code >= 0xD800 && code <= 0xDBFF) {
      std::uint32_t low = 0;
      if (text_.substr(position_, 2) != "\\u") return fail("lone surrogate");
      position_ += 2;
      if (!hexQuad(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("lone surrogate");
      // Joins the pair into one code: D83D and DE00 give 10000 + F400 + 200 = 1F600, all
      // hexadecimal.
      code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      return fail("lone surrogate");
    }
    appendUtf8(out, static_cast<char32_t>(code));
    return true;
  }

  bool parseString(std::string& out) {
    ++position_;
    // The opening quote is passed above and the closing one ends the string without being stored;
    // an escaped quote is used up by parseEscape and does not end it.
    while (position_ < text_.size()) {
      const char c = text_[position_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return fail("control character in a string");
      if (c != '\\') out += c;
      else if (!parseEscape(out)) return false;
    }
    return fail("unterminated string");
  }

  // Only a view: the document must outlive the parser, but the values read hold their own strings.
  std::string_view text_;
  std::size_t position_ = 0;
  std::string reason_;
};

}  // namespace

const JsonValue* JsonValue::member(std::string_view name) const {
  for (const JsonMember& member : members)
    if (member.name == name) return &member.value;
  return nullptr;
}

std::optional<JsonValue> parseJson(std::string_view document, std::string& error) {
  return Parser(document).document(error);
}
