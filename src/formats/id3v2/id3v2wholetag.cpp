/*
 * Reads a whole ID3v2 tag into pictures and keyed fields. The header is checked first, then each
 * frame is either taken as a picture or brought to its version-2.3 identifier, decoded and handed
 * to a FieldGatherer. The gatherer holds back day and time until all frames are in, because they
 * only make sense joined to the year.
 */
#include "formats/id3v2/id3v2wholetag.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2convert.h"
#include "formats/id3v2/id3v2fields.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/id3v2/id3v2keys.h"
#include "formats/id3v2/id3v2pictures.h"

namespace {

// The exact length matters as much as the digits: take() cuts the strings at fixed positions.
bool digits(std::string_view text, std::size_t count) {
  return text.size() == count && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The fields of a tag's frames, gathered in file order.
class FieldGatherer {
public:
  explicit FieldGatherer(int version) : version_(version) {}

  // The identifier is noted before its text is read, so even an unreadable or empty first frame
  // shuts out a later one of the same kind. TXXX may repeat, since its description tells the
  // frames apart.
  void add(const std::string& identifier, std::string_view data) {
    // A text frame stands once in a tag; a save keeps the first.
    if (identifier[0] == 'T' && identifier != "TXXX") {
      if (std::find(textFrames_.begin(), textFrames_.end(), identifier) != textFrames_.end()) return;
      textFrames_.push_back(identifier);
    }
    if (identifier == "TDAT" || identifier == "TIME") {
      if (const auto text = readFrameText(identifier, data); text && !text->values.empty())
        (identifier == "TDAT" ? day_ : minute_) = text->values.front();
      return;
    }
    for (TagField& field : frameFields(identifier, data, version_))
      for (std::string& value : field.values) tag_.addValue(field.key, std::move(value));
  }

  // The fields, a year joined by the day (ddMM) and minute (HHmm) of TDAT and TIME when it has them.
  std::vector<TagField> take() {
    // Call once, after the last add, as the fields are moved out. Year 2004, day 3112 and minute
    // 2359 become 2004-12-31T23:59. A first date that is not exactly four digits stays as it is,
    // and a time without a day is ignored.
    std::vector<std::string> dates = tag_.valuesOf(DateKey);
    if (!dates.empty() && digits(dates[0], 4) && digits(day_, 4)) {
      dates[0] += '-' + day_.substr(2, 2) + '-' + day_.substr(0, 2);
      if (digits(minute_, 4)) dates[0] += 'T' + minute_.substr(0, 2) + ':' + minute_.substr(2, 2);
      tag_.setValues(DateKey, std::move(dates));
    }
    return std::move(tag_.fields);
  }

private:
  int version_;
  Tag tag_;
  std::vector<std::string> textFrames_;
  std::string day_, minute_;
};

}  // namespace

std::optional<Tag> readId3v2WholeTag(const std::string& fileName) { return readId3v2WholeTagAt(fileName, {}); }

std::optional<Tag> readId3v2WholeTagAt(const std::string& fileName, const ID3v2Location& location) {
  ID3v2TagInfo info;
  if (!TID3v2::LoadTagHeader(fileName, info, location)) return std::nullopt;
  Tag tag;
  if (std::memcmp(info.header.data(), "ID3", 3) != 0) return tag;
  const int version = info.header[3];
  const std::int32_t tagSize = TID3v2::FullTagSize(info);
  if (tagSize == 0 || version < 2 || version > 4) return std::nullopt;
  FrameWalker walker(info, tagSize, TagReading::whole);
  if (!walker.open(fileName)) return std::nullopt;
  const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
  FieldGatherer fields(version);
  FrameHeader frame;
  while (walker.next(frame)) {
    // The limit is the largest possible one, so no content is cut short.
    const auto content = walker.content(std::numeric_limits<std::uint32_t>::max());
    if (!content) break;
    // Pictures are tested first, under the identifier the file uses, before a version-2.2 one is
    // translated.
    if (auto picture = framePicture(frame, *content, version, tagUnsynchronised)) {
      tag.pictures.push_back(std::move(*picture));
      continue;
    }
    const std::string identifier = version == 2 ? version23Identifier(frame.identifier) : frame.identifier;
    if (identifier.empty()) continue;
    // A frame that cannot be decoded is skipped alone; the rest of the tag is still read.
    if (const auto data = frameData(version, frame, *content, tagUnsynchronised)) fields.add(identifier, *data);
  }
  // The loop also ends on an error, so this check keeps a partly read tag from passing as a whole
  // one.
  if (walker.failed()) return std::nullopt;
  tag.fields = fields.take();
  return tag;
}
