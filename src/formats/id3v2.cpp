#include "formats/id3v2.h"

#include <cstring>

#include "formats/genres.h"
#include "formats/id3v2frames.h"
#include "platform/text.h"
#include "workbench/audiotag.h"

namespace {

// The reader looks at no more than this many bytes of a frame's content.
constexpr std::uint32_t frameBufferSize = 500;

enum TextEncoding : unsigned char { latin1 = 0, utf16 = 1, utf16BigEndian = 2, utf8 = 3 };

bool isUtf16(unsigned char encoding) { return encoding == utf16 || encoding == utf16BigEndian; }

// UTF-16 text up to its first zero code unit; a byte-order mark counts only at the very start,
// and without one the encoding's own byte order holds.
std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (i == 0 && first == 0xFF && second == 0xFE) {
      bigEndian = false;
      continue;
    }
    if (i == 0 && first == 0xFE && second == 0xFF) {
      bigEndian = true;
      continue;
    }
    const auto unit = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    if (unit == 0) break;
    units += unit;
  }
  return utf16ToAnsi(units);
}

// Text in the given encoding, trimmed. ISO-8859-1 is trimmed before its conversion, which gives the
// same text without converting the zero bytes that fill the reader's 500-byte buffer.
std::string decodeText(unsigned char encoding, std::string_view bytes) {
  switch (encoding) {
    case latin1: return latin1ToAnsi(trimText(bytes));
    case utf8: return trimText(utf8PrefixToAnsi(bytes));
    default: return trimText(decodeUtf16(bytes, encoding == utf16BigEndian));
  }
}

// Where the text behind a terminated description starts (0 when the description has no end).
std::size_t descriptionEnd(unsigned char encoding, std::string_view bytes) {
  if (!isUtf16(encoding)) {
    const auto zero = bytes.find('\0');
    return zero == std::string_view::npos ? 0 : zero + 1;
  }
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] == 0 && bytes[i + 1] == 0) return i + 2;
  return 0;
}

std::string_view descriptionAndText(std::string_view content, std::size_t slot) {
  return content.substr(std::min<std::size_t>(content.size(), slot == slotComment ? 4u : 1u));
}

// The text behind the description of a COMM (which has a language first) or WXXX frame; a link is
// always ISO-8859-1.
std::string textBehindDescription(std::string_view content, std::size_t slot) {
  if (content.empty()) return {};
  const auto encoding = static_cast<unsigned char>(content[0]);
  std::string_view rest = descriptionAndText(content, slot);
  rest.remove_prefix(descriptionEnd(encoding, rest));
  return decodeText(slot == slotURL ? static_cast<unsigned char>(latin1) : encoding, rest);
}

bool hasDescription(std::string_view content, std::size_t slot) {
  const auto encoding = static_cast<unsigned char>(content[0]);
  const std::string_view rest = descriptionAndText(content, slot);
  const std::size_t end = descriptionEnd(encoding, rest);
  if (end == 0) return !rest.empty();
  return !decodeText(encoding, rest.substr(0, end)).empty();
}

std::string slotText(const TagInfo& info, std::size_t slot) {
  const std::string& content = info.frames[slot];
  if (content.empty()) return {};
  return decodeText(static_cast<unsigned char>(content[0]), std::string_view(content).substr(1));
}

std::string firstNonEmpty(std::string first, std::string second) {
  return first.empty() ? second : first;
}

bool isDecimal(std::string_view text) {
  return !text.empty() && text.size() <= 3 &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The genre text with leading references resolved: "(17)" and "17" give Rock, "(RX)" Remix,
// "(CR)" Cover, "(17)Hard" gives Hard; "((" starts text that begins with a parenthesis.
std::string genreText(const std::string& text) {
  if (isDecimal(text) && !genreName(std::stoi(text)).empty()) return genreName(std::stoi(text));
  std::string referenced;
  std::size_t at = 0;
  while (at + 1 < text.size() && text[at] == '(' && text[at + 1] != '(') {
    const auto close = text.find(')', at);
    if (close == std::string::npos) break;
    const std::string reference = text.substr(at + 1, close - at - 1);
    std::string name;
    if (reference == "RX") name = "Remix";
    else if (reference == "CR") name = "Cover";
    else if (isDecimal(reference)) name = genreName(std::stoi(reference));
    else break;
    if (referenced.empty()) referenced = name;
    at = close + 1;
  }
  std::string refinement = text.substr(at);
  if (refinement.rfind("((", 0) == 0) refinement.erase(0, 1);
  if (!refinement.empty()) return refinement;
  return referenced.empty() ? text : referenced;
}

// The first four characters.
std::string yearOfTime(const std::string& time) {
  std::size_t end = 0;
  for (int characters = 0; characters < 4 && end < time.size(); ++characters)
    do ++end;
    while (end < time.size() && (static_cast<unsigned char>(time[end]) & 0xC0) == 0x80);
  return time.substr(0, end);
}

// What the reader sees of a frame: the first 500 bytes of its data, zero-filled to 500, with
// what its flags put in front removed; nothing when the frame is passed over (compressed or
// encrypted) or cannot be read.
std::optional<std::string> frameBuffer(FrameWalker& walker, const FrameHeader& frame,
                                       bool tagUnsynchronised) {
  std::string data;
  if (walker.version() == 3) {
    if (frame.format & (v23Compressed | v23Encrypted)) return std::nullopt;
    const std::uint32_t group = (frame.format & v23Grouped) ? 1 : 0;
    if (!walker.content(data, frameBufferSize + group)) return std::nullopt;
    data.erase(0, group);
  } else if (walker.version() == 4) {
    if (frame.format & (v24Compressed | v24Encrypted)) return std::nullopt;
    const bool unsynchronised = tagUnsynchronised || (frame.format & v24Unsynchronised);
    const std::uint32_t prefix = ((frame.format & v24Grouped) ? 1 : 0) + ((frame.format & v24DataLength) ? 4 : 0);
    // Undoing unsynchronisation at most halves the bytes.
    const std::uint32_t wanted = (unsynchronised ? 2 : 1) * (prefix + frameBufferSize);
    std::string raw;
    if (!walker.content(raw, wanted)) return std::nullopt;
    auto split = splitV24Content(raw, frame.format, unsynchronised);
    if (!split) return std::nullopt;
    data = std::move(split->data);
  } else if (!walker.content(data, frameBufferSize)) {
    return std::nullopt;
  }
  data.resize(frameBufferSize, '\0');
  return data;
}

}  // namespace

void TID3v2::ResetData() {
  exists_ = false;
  readFailed_ = false;
  tagVersion_ = 0;
  tagSize_ = 0;
  track_ = 0;
  for (std::string* text : {&title_, &artist_, &album_, &trackText_, &year_, &genre_, &comment_,
                            &composer_, &encodedBy_, &copyright_, &language_, &url_})
    text->clear();
}

bool TID3v2::LoadTagHeader(const std::string& fileName, TagInfo& info) {
  InputFile file;
  if (!file.open(fileName)) return false;
  info.fileSize = file.size();
  return file.readAt(0, info.header.data(), static_cast<std::int32_t>(info.header.size()));
}

std::int32_t TID3v2::FullTagSize(const TagInfo& info) {
  if (std::memcmp(info.header.data(), "ID3", 3) != 0) return 0;
  std::int64_t size = std::int64_t{syncsafeNumber(info.header.data() + 6)} + 10;
  if (info.header[5] & headerFooter) size += 10;
  return size > info.fileSize ? 0 : static_cast<std::int32_t>(size);
}

bool TID3v2::ReadTag(const std::string& fileName) {
  ResetData();
  TagInfo info;
  if (!LoadTagHeader(fileName, info)) return false;
  if (std::memcmp(info.header.data(), "ID3", 3) != 0) return true;
  exists_ = true;
  tagVersion_ = info.header[3];
  tagSize_ = FullTagSize(info);
  if (tagVersion_ < 2 || tagVersion_ > 4 || tagSize_ == 0) return true;

  FrameWalker walker(info, tagSize_);
  if (walker.open(fileName)) {
    const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
    FrameHeader frame;
    while (walker.next(frame)) {
      const auto slot = frameSlot(frame.identifier, tagVersion_);
      const auto buffer = frameBuffer(walker, frame, tagUnsynchronised);
      if (!slot || !buffer || static_cast<unsigned char>((*buffer)[0]) > utf8) continue;
      // iTunes and others add comments with a description (iTunNORM, ...) beside the user's own,
      // which has none: those never replace it.
      const bool described = *slot == slotComment || *slot == slotURL;
      if (described && !info.frames[*slot].empty() && !hasDescription(info.frames[*slot], *slot) &&
          hasDescription(*buffer, *slot))
        continue;
      info.frames[*slot] = *buffer;
    }
  }
  readFailed_ = walker.failed();
  deriveFields(info);
  return true;
}

void TID3v2::deriveFields(const TagInfo& info) {
  title_ = firstNonEmpty(slotText(info, slotTitle), slotText(info, slotContentGroup));
  artist_ = firstNonEmpty(slotText(info, slotArtist), slotText(info, slotOriginalArtist));
  album_ = firstNonEmpty(slotText(info, slotAlbum), slotText(info, slotOriginalAlbum));
  trackText_ = slotText(info, slotTrack);
  track_ = static_cast<std::uint16_t>(trackNumberOfTagText(trackText_));
  year_ = firstNonEmpty(slotText(info, slotYear), yearOfTime(slotText(info, slotRecordingTime)));
  genre_ = genreText(slotText(info, slotGenre));
  comment_ = textBehindDescription(info.frames[slotComment], slotComment);
  composer_ = slotText(info, slotComposer);
  encodedBy_ = slotText(info, slotEncodedBy);
  copyright_ = slotText(info, slotCopyright);
  language_ = slotText(info, slotLanguage);
  url_ = textBehindDescription(info.frames[slotURL], slotURL);
}
