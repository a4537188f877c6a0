/*
 * Turns a tag into text and text back into tag fields by one format, such as "%artist% - %title%".
 * parseNameFormat cuts the format into text, key and skip pieces; formatTag writes them out in
 * order, and matchNameFormat has Matcher try them against the text with backtracking. Both
 * directions depend on the order of the pieces.
 */
#include "core/nameformat.h"

#include <algorithm>
#include <cstdio>

#include "platform/text.h"

namespace {

// These keys match one digit or more, while other keys may match any text, even none.
bool isNumberKey(std::string_view key) {
  return key == "TRACKNUMBER" || key == "DISCNUMBER" || key == "TRACKTOTAL" || key == "DISCTOTAL";
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Finds the parts of the text from piece onward; failed remembers the (piece, position) pairs that
// cannot match, so that no name costs more than pieces times its length squared.
class Matcher {
public:
  // Each piece has one more slot than the text has characters, since the end of the text is a
  // position too. The format and the text must outlive the matcher.
  Matcher(const NameFormat& format, std::string_view text)
      : pieces_(format.pieces), text_(text), failed_(pieces_.size() * (text.size() + 1), false) {}

  bool match(std::size_t piece, std::size_t at, std::vector<TagField>& found) {
    // Past the last piece the whole text must be used up. This test comes first because the
    // failure table has no slots for that piece.
    if (piece == pieces_.size()) return at == text_.size();
    if (failed_[piece * (text_.size() + 1) + at]) return false;
    if (tryPiece(piece, at, found)) return true;
    failed_[piece * (text_.size() + 1) + at] = true;
    return false;
  }

private:
  bool tryPiece(std::size_t piece, std::size_t at, std::vector<TagField>& found) {
    const NameFormat::Piece& current = pieces_[piece];
    if (current.kind == NameFormat::Piece::Kind::text)
      return text_.substr(at).starts_with(current.text) && match(piece + 1, at + current.text.size(), found);
    if (current.kind == NameFormat::Piece::Kind::key && isNumberKey(current.text)) {
      // Numbers take every digit they can: "%tracknumber%%title%" reads "03Song" as 03 and Song.
      std::size_t digitsEnd = at;
      while (digitsEnd < text_.size() && isDigit(text_[digitsEnd])) ++digitsEnd;
      // Longest first, giving digits back when the rest fails: "%tracknumber%%discnumber%" on
      // "123" tries 123, finds no digit left for the disc, then settles on 12 and 3.
      for (std::size_t end = digitsEnd; end > at; --end)
        if (matchRest(piece, at, end, found)) return true;
      return false;
    }
    // Shortest first, so the first separator counts: "%artist% - %title%" on "A - B - C" gives A
    // and "B - C". The end of the text is included, or a last piece could never reach it.
    for (std::size_t end = at; end <= text_.size(); ++end)
      if (matchRest(piece, at, end, found)) return true;
    return false;
  }

  // The piece takes the text from at to end and the rest of the format matches after it.
  bool matchRest(std::size_t piece, std::size_t at, std::size_t end, std::vector<TagField>& found) {
    // The rest is matched before anything is stored, so a failed try leaves nothing to undo in
    // found. Values are therefore added from the last piece to the first, and inserting at the
    // front restores the format's order.
    if (!match(piece + 1, end, found)) return false;
    const std::string value = trimText(text_.substr(at, end - at));
    if (pieces_[piece].kind == NameFormat::Piece::Kind::key && !value.empty())
      found.insert(found.begin(), {pieces_[piece].text, {value}});
    return true;
  }

  const std::vector<NameFormat::Piece>& pieces_;
  std::string_view text_;
  std::vector<bool> failed_;
};

// The key's values joined by ", "; "3" and "3/12" alike give "03" for the track and disc numbers.
std::string keyText(const Tag& tag, const std::string& key) {
  std::string joined;
  for (const std::string& value : tag.valuesOf(key)) joined += (joined.empty() ? "" : ", ") + value;
  if (key != "TRACKNUMBER" && key != "DISCNUMBER") return joined;
  const std::string number = trimText(joined.substr(0, joined.find('/')));
  const std::optional<std::int32_t> value = readInteger(number);
  // Anything but plain digits before the slash is returned uncut: "A1/12" stays "A1/12", and the
  // two values 3 and 4 stay "3, 4".
  if (!value || *value < 0 || number.find_first_not_of("0123456789") != std::string::npos) return joined;
  char padded[16];
  // Two digits are the least, not the most: 7 gives "07" and 123 stays "123".
  std::snprintf(padded, sizeof padded, "%02d", static_cast<int>(*value));
  return padded;
}

}  // namespace

bool NameFormat::hasSkip() const {
  return std::any_of(pieces.begin(), pieces.end(), [](const Piece& piece) { return piece.kind == Piece::Kind::skip; });
}

// Counts the slashes of the format's own text, not those in values: "%artist%/%album%/%title%"
// gives 2.
std::size_t NameFormat::folderDepth() const {
  std::size_t depth = 0;
  for (const Piece& piece : pieces)
    if (piece.kind == Piece::Kind::text) depth += std::count(piece.text.begin(), piece.text.end(), '/');
  return depth;
}

// The error is written only when nothing is returned.
std::optional<NameFormat> parseNameFormat(std::string_view format, std::string& error) {
  NameFormat parsed;
  std::string text;
  for (std::size_t at = 0; at < format.size(); ++at) {
    if (format[at] != '%') {
      text += format[at];
      continue;
    }
    const std::size_t close = format.find('%', at + 1);
    if (close == std::string_view::npos) {
      error = "a % without its closing %: " + std::string(format);
      return std::nullopt;
    }
    const std::string_view name = format.substr(at + 1, close - at - 1);
    at = close;
    // "%%" stands for one percent sign and joins the text around it: "100%% %title%" becomes the
    // text "100% " and one key.
    if (name.empty()) {
      text += '%';
      continue;
    }
    if (name.find('/') != std::string_view::npos) {
      error = "a key name cannot hold '/': " + std::string(name);
      return std::nullopt;
    }
    // Text gathered so far goes in before the key; keys side by side get no empty piece between
    // them. The clear gives the moved-from string a known state again.
    if (!text.empty()) parsed.pieces.push_back({NameFormat::Piece::Kind::text, std::move(text)});
    text.clear();
    if (name == "_") parsed.pieces.push_back({NameFormat::Piece::Kind::skip, {}});
    else parsed.pieces.push_back({NameFormat::Piece::Kind::key, tagKey(name)});
  }
  if (!text.empty()) parsed.pieces.push_back({NameFormat::Piece::Kind::text, std::move(text)});
  // A skip is enough to pass; only a format of nothing but text is refused.
  if (std::none_of(parsed.pieces.begin(), parsed.pieces.end(),
                   [](const NameFormat::Piece& piece) { return piece.kind != NameFormat::Piece::Kind::text; })) {
    error = "the format names no key: " + std::string(format);
    return std::nullopt;
  }
  return parsed;
}

// Only values go through cleanValue, also the empty one of a missing key; the format's own text is
// kept as written, slashes included. Skips write nothing, and cleanValue must hold a function.
std::string formatTag(const NameFormat& format, const Tag& tag,
                      const std::function<std::string(const std::string&)>& cleanValue) {
  std::string out;
  for (const NameFormat::Piece& piece : format.pieces) {
    if (piece.kind == NameFormat::Piece::Kind::text) out += piece.text;
    else if (piece.kind == NameFormat::Piece::Kind::key) out += cleanValue(keyText(tag, piece.text));
  }
  return out;
}

// No result means the text does not fit; an empty list means it fits but every key read blank.
// Blank parts are never stored, so of a key named twice the first part with a value wins.
std::optional<std::vector<TagField>> matchNameFormat(const NameFormat& format, std::string_view text) {
  std::vector<TagField> found;
  Matcher matcher(format, text);
  if (!matcher.match(0, 0, found)) return std::nullopt;
  // A key named twice keeps what its first part read.
  std::vector<TagField> unique;
  for (TagField& field : found)
    if (std::none_of(unique.begin(), unique.end(), [&](const TagField& kept) { return kept.key == field.key; }))
      unique.push_back(std::move(field));
  return unique;
}
