// Replacing text in tag values: plain text or a regular expression with its captures, with or without
// regard to case; and tidying the spaces of a value.
#pragma once

#include <optional>
#include <regex>
#include <string>
#include <string_view>

struct TextReplacement {
  std::string from;
  std::string to;  // with regex: $1, $2 ... stand for the captures, $& for the whole match
  bool regex = false;
  bool ignoreCase = false;
};

class TextReplacer {
public:
  // The replacer, or nothing with the reason in error (an empty search, a broken expression).
  static std::optional<TextReplacer> make(const TextReplacement& replacement, std::string& error);
  // The text with every occurrence replaced.
  std::string apply(std::string_view text) const;

private:
  explicit TextReplacer(TextReplacement replacement) : replacement_(std::move(replacement)) {}
  std::string replacePlain(std::string_view text) const;

  TextReplacement replacement_;
  std::regex expression_;
};

// Without spaces at either end, and each run of spaces inside made one.
std::string tidySpaces(std::string_view text);
