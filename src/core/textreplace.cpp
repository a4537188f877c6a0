/*
 * Replaces text in two steps: make checks the request and compiles an expression if one may be
 * needed, then apply runs it on any number of texts. Regular expressions go straight to
 * regex_replace. Plain text is searched directly, or in a lower-case copy when case is ignored,
 * with the expression as a fallback. tidySpaces stands apart and shares no state with the
 * replacer.
 */
#include "core/textreplace.h"

#include "core/textcase.h"

namespace {

// "a.b" becomes "a\.b", so the dot matches only a dot.
std::string escapedForRegex(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The replacement as a format of regex_replace that stands for itself.
std::string literalFormat(std::string_view text) {
  std::string format;
  // In a format "$" starts a capture reference, so "$5" is passed as "$$5" and comes out as "$5".
  for (const char c : text) format += c == '$' ? "$$" : std::string(1, c);
  return format;
}

}  // namespace

std::optional<TextReplacer> TextReplacer::make(const TextReplacement& replacement, std::string& error) {
  // An empty search would match at every position without moving replacePlain's loop forward, so
  // it would never end.
  if (replacement.from.empty()) {
    error = "nothing to replace: the text to find is empty";
    return std::nullopt;
  }
  TextReplacer replacer(replacement);
  // Plain text ignoring case is found in the folded text; where folding changes a text's length, the
  // expression finds it instead, ignoring the case of ASCII letters only.
  if (!replacement.regex && !replacement.ignoreCase) return replacer;
  try {
    auto flags = std::regex::ECMAScript;
    if (replacement.ignoreCase) flags |= std::regex::icase;
    // The constructor throws regex_error on a broken pattern, which becomes the message in error.
    replacer.expression_ =
        std::regex(replacement.regex ? replacement.from : escapedForRegex(replacement.from), flags);
  } catch (const std::regex_error& failure) {
    error = "not a regular expression: " + replacement.from + ": " + failure.what();
    return std::nullopt;
  }
  return replacer;
}

std::string TextReplacer::apply(std::string_view text) const {
  if (!replacement_.regex) return replacePlain(text);
  return std::regex_replace(std::string(text), expression_, replacement_.to);
}

std::string TextReplacer::replacePlain(std::string_view text) const {
  const std::string folded = replacement_.ignoreCase ? foldCase(text) : std::string();
  const std::string from = replacement_.ignoreCase ? foldCase(replacement_.from) : replacement_.from;
  // Offsets found in the folded copy are used to cut the original text, so a change of length
  // rules that copy out.
  if (replacement_.ignoreCase && (folded.size() != text.size() || from.size() != replacement_.from.size()))
    return std::regex_replace(std::string(text), expression_, literalFormat(replacement_.to));
  const std::string_view searched = replacement_.ignoreCase ? std::string_view(folded) : text;
  std::string out;
  std::size_t done = 0;
  for (std::size_t found = searched.find(from); found != std::string_view::npos;
       found = searched.find(from, done)) {
    out.append(text.substr(done, found - done)).append(replacement_.to);
    // The search resumes behind the match and never sees the replacement: "aaa" with "aa" replaced
    // by "b" gives "ba".
    done = found + from.size();
  }
  return out.append(text.substr(done));
}

std::string tidySpaces(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t') {
      // A run is only remembered here and written once another character follows, so leading and
      // trailing runs vanish: "  a \t b " gives "a b". Line breaks are kept like any other
      // character.
      space = !out.empty();
      continue;
    }
    if (space) out += ' ';
    space = false;
    out += c;
  }
  return out;
}
