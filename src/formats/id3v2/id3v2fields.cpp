/*
 * Translates between the stored data of ID3v2 frames and values under the unified keys, in both
 * directions. Reading goes through readFrameText, which cuts the data into language, description
 * and values; frameFields then drops empty values, splits number pairs, resolves genres and takes
 * the key from frameKeys. Writing turns the values into UTF-16 units, picks one encoding that
 * holds them all, and joins the encoded texts behind the encoding byte. The functions keep no
 * state between calls.
 */
#include "formats/id3v2/id3v2fields.h"

#include <algorithm>

#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v2keys.h"
#include "formats/id3v2/id3v2text.h"
#include "platform/text.h"

namespace {

// These frames carry a terminated description ahead of their values, and their key depends on it.
bool isDescribed(std::string_view identifier) {
  return identifier == "TXXX" || identifier == "COMM" || identifier == "USLT" || identifier == "WXXX";
}

// Lists of people: pairs of role and name, not values of a key.
bool isPeopleList(std::string_view identifier) {
  return identifier == "IPLS" || identifier == "TIPL" || identifier == "TMCL";
}

// A frame identifier is made of A-Z and 0-9; a frame of any other name is kept, but holds no key.
bool isTextFrame(std::string_view identifier) {
  const auto validCharacter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); };
  // TXXX passes this test too, so a caller that treats described frames differently has to ask
  // isDescribed first, as frameKeys does.
  return identifier.size() == 4 && identifier[0] == 'T' &&
         std::all_of(identifier.begin(), identifier.end(), validCharacter) && !isPeopleList(identifier);
}

std::string decoded(unsigned char encoding, std::string_view bytes) {
  // ASCII reads the same in both 8-bit encodings: no round trip through UTF-16.
  const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // UTF-16 must not take this shortcut: its bytes can all lie below 0x80 as well, "A" being 41 00
  // or 00 41.
  if (ascii && (encoding == latin1 || encoding == utf8)) return std::string(bytes);
  return utf16ToAnsi(textUnits(encoding, bytes));
}

// The terminated strings to the end of the data; a last terminator ends the list rather than
// starting an empty value.
std::vector<std::string> values(unsigned char encoding, std::string_view rest) {
  // In an 8-bit encoding, a NUL b NUL gives {a, b}, while a NUL NUL b gives {a, "", b}. The empty
  // value in the middle stays here; frameFields removes it later.
  std::vector<std::string> list;
  const std::size_t terminatorSize = terminator(encoding).size();
  while (!rest.empty()) {
    // An end of 0 means that no terminator follows, so the rest is the last value. Otherwise end
    // lies behind the terminator, which is cut from the value but still consumed.
    const std::size_t end = descriptionEnd(encoding, rest);
    list.push_back(decoded(encoding, rest.substr(0, end == 0 ? rest.size() : end - terminatorSize)));
    rest.remove_prefix(end == 0 ? rest.size() : end);
  }
  return list;
}

// A link: ISO-8859-1 up to a terminator.
std::string link(std::string_view bytes) { return latin1ToAnsi(bytes.substr(0, bytes.find('\0'))); }

// "3/12" as its number and its total; either may be missing.
std::pair<std::string, std::string> numberAndTotal(const std::string& text) {
  // The first slash alone divides: "/12" has an empty number, and "3/12/4" has the total "12/4".
  const auto slash = text.find('/');
  if (slash == std::string::npos) return {text, {}};
  return {text.substr(0, slash), text.substr(slash + 1)};
}

std::vector<TagField> numberFields(std::string_view numberKey, std::string_view totalKey,
                                   const std::vector<std::string>& texts) {
  // Numbers and totals are collected apart, so "3/12" and "4" give the numbers {3, 4} and the
  // total {12}. The two lists may differ in length, and positions in them need not correspond.
  TagField number{std::string(numberKey), {}}, total{std::string(totalKey), {}};
  for (const std::string& text : texts) {
    auto [n, t] = numberAndTotal(text);
    if (!n.empty()) number.values.push_back(std::move(n));
    if (!t.empty()) total.values.push_back(std::move(t));
  }
  std::vector<TagField> fields;
  for (TagField* field : {&number, &total})
    if (!field->values.empty()) fields.push_back(std::move(*field));
  return fields;
}

// The encoding that holds every text: ISO-8859-1 when it can, so that other readers see what was typed.
unsigned char encodingFor(const std::vector<std::u16string>& texts) {
  for (const std::u16string& text : texts)
    if (!fitsLatin1(text)) return utf16;
  return latin1;
}

std::string joined(unsigned char encoding, const std::vector<std::u16string>& texts, std::size_t from) {
  std::string out;
  // Terminators go between the texts, with none behind the last. Starting at 1 leaves out the
  // description that unitsOf puts first.
  for (std::size_t i = from; i < texts.size(); ++i) {
    if (i > from) out += terminator(encoding);
    out += encodeUnits(encoding, texts[i]);
  }
  return out;
}

std::vector<std::u16string> unitsOf(std::string_view description, const std::vector<std::string>& values) {
  // The description shares the list with the values because one encoding byte covers both: a
  // single character outside ISO-8859-1 in either moves the whole frame to UTF-16.
  std::vector<std::u16string> texts{ansiToUtf16(description)};
  for (const std::string& value : values) texts.push_back(ansiToUtf16(value));
  return texts;
}

}  // namespace

std::optional<FrameText> readFrameText(std::string_view identifier, std::string_view data) {
  // The identifier must not be empty, as its first character is read unchecked. The local name
  // hides the function link, hence the :: in the calls below.
  const bool link = identifier[0] == 'W';
  // Link frames other than WXXX have no encoding byte; the data is the link from its first byte
  // on.
  if (link && identifier != "WXXX") return FrameText{{}, {}, {::link(data)}};
  if (!isTextFrame(identifier) && !isDescribed(identifier)) return std::nullopt;
  if (data.empty() || static_cast<unsigned char>(data[0]) > utf8) return std::nullopt;
  const auto encoding = static_cast<unsigned char>(data[0]);
  std::string_view rest = data.substr(1);
  FrameText text;
  if (identifier == "COMM" || identifier == "USLT") {
    // A COMM of encoding byte, "eng", "x", NUL, "hi" gives language "eng", description "x" and the
    // value "hi". With fewer than three bytes left there is no language to cut off.
    if (rest.size() < 3) return std::nullopt;
    text.language = std::string(rest.substr(0, 3));
    rest.remove_prefix(3);
  }
  if (isDescribed(identifier)) {
    const std::size_t end = descriptionEnd(encoding, rest);
    // Without a terminator, description and value cannot be told apart, so the frame is refused.
    if (end == 0) return std::nullopt;
    text.description = decoded(encoding, rest.substr(0, end - terminator(encoding).size()));
    rest.remove_prefix(end);
  }
  // The encoding byte of a WXXX covers its description; the link itself is read as ISO-8859-1
  // whatever that byte says.
  text.values = link ? std::vector<std::string>{::link(rest)} : values(encoding, rest);
  return text;
}

std::vector<TagField> frameFields(std::string_view identifier, std::string_view data, int version) {
  auto text = readFrameText(identifier, data);
  if (!text) return {};
  // Empty values go first, so that a frame holding nothing else yields no field at all.
  std::erase(text->values, std::string());
  if (text->values.empty()) return {};
  if (identifier == "TRCK") return numberFields(TrackNumberKey, TrackTotalKey, text->values);
  if (identifier == "TPOS") return numberFields(DiscNumberKey, DiscTotalKey, text->values);
  if (identifier == "TCON")
    for (std::string& genre : text->values) genre = genreText(genre, version);
  // TRCK and TPOS, which hold two keys, have returned by now, so front() is the sole key. The list
  // can still be empty: a W frame that isLinkFrame does not accept has a value but no key.
  auto keys = frameKeys(identifier, data);
  if (keys.empty()) return {};
  std::vector<TagField> fields;
  fields.push_back({std::move(keys.front()), std::move(text->values)});
  return fields;
}

std::vector<std::string> frameKeys(std::string_view identifier, std::string_view data) {
  // Both keys are reported even when the frame stores just "3", since number and total live in the
  // same frame.
  if (identifier == "TRCK") return {std::string(TrackNumberKey), std::string(TrackTotalKey)};
  if (identifier == "TPOS") return {std::string(DiscNumberKey), std::string(DiscTotalKey)};
  if (isDescribed(identifier)) {
    const auto text = readFrameText(identifier, data);
    if (!text) return {};
    if (identifier == "TXXX") return {userTextKey(text->description)};
    return {describedFrameKey(identifier, text->description)};
  }
  if (isTextFrame(identifier)) return {textFrameKey(identifier)};
  if (isLinkFrame(identifier)) return {std::string(identifier)};
  return {};
}

std::string textFrameData(const std::vector<std::string>& values) {
  std::vector<std::u16string> texts;
  for (const std::string& value : values) texts.push_back(ansiToUtf16(value));
  // An empty list passes as ISO-8859-1 and leaves the encoding byte alone as the data.
  const unsigned char encoding = encodingFor(texts);
  return static_cast<char>(encoding) + joined(encoding, texts, 0);
}

std::string userTextData(std::string_view description, const std::vector<std::string>& values) {
  const std::vector<std::u16string> texts = unitsOf(description, values);
  const unsigned char encoding = encodingFor(texts);
  // The terminator behind the description is written even when the description is empty;
  // readFrameText refuses the frame without it.
  return static_cast<char>(encoding) + encodeUnits(encoding, texts[0]) + terminator(encoding) +
         joined(encoding, texts, 1);
}

std::string describedTextData(std::string_view language, std::string_view description,
                              const std::vector<std::string>& values) {
  // The layout is that of a TXXX with the language slipped in behind the encoding byte. The
  // language has to be three bytes long, because readFrameText cuts off exactly three.
  const std::string data = userTextData(description, values);
  return data[0] + std::string(language) + data.substr(1);
}

std::string userLinkData(std::string_view description, std::string_view link) {
  const std::u16string units = ansiToUtf16(description);
  // The description alone decides the encoding, as the link does not follow the encoding byte.
  const unsigned char encoding = fitsLatin1(units) ? latin1 : utf16;
  return static_cast<char>(encoding) + encodeUnits(encoding, units) + terminator(encoding) + linkBytes(link);
}

std::string linkData(std::string_view link) { return linkBytes(link); }
