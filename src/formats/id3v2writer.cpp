/*
 * Writes the fields set on a TID3v2 as a version-2.3 tag at the start of a file, and removes such
 * a tag. SaveTag turns the fields into frame contents, gathers the old tag's other frames, works
 * out size and padding, and builds the complete tag in memory before the file is changed. The tag
 * then either overwrites the old one in place or goes into a replacement file in front of the
 * remaining data. The TagInfo passed along holds the old header until PrepareHeader replaces it,
 * which fixes the order of these steps.
 */
#include <cstring>
#include <limits>
#include <map>

#include "formats/id3v2.h"
#include "formats/id3v2frames.h"
#include "platform/text.h"

namespace {

// The largest tag a syncsafe size can describe.
constexpr std::int64_t largestTag = 0x0FFFFFFF + 10;

// An old tag that has room is overwritten in place only up to this size; a rebuilt tag is padded
// up to it.
constexpr std::int32_t paddedTagSize = 4096;

// Gives a plain 32-bit number, as version-3 frames use it, not the seven-bit form of the tag
// header: 0x123 becomes 00 00 01 23.
void appendBigEndian32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift);
}

// An empty text still yields the two bytes of the byte-order mark, which encodedText relies on for
// an empty description.
std::string utf16WithBom(std::string_view text) {
  std::string out = "\xFF\xFE";
  for (const char16_t unit : ansiToUtf16(text)) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
  }
  return out;
}

// Encoding byte and text: ISO-8859-1 when every character has a byte there, else UTF-16, so that
// other readers see what was typed. A described frame puts its empty description in between.
std::string encodedText(std::string_view text, std::string_view beforeDescription = {},
                        bool described = false) {
  // A comment "Hi" in eng becomes 00, "eng", 00, "Hi". In UTF-16 the description is a byte-order
  // mark and two zero bytes, and the text has a mark of its own.
  if (const auto latin1 = ansiToLatin1(text))
    return '\0' + std::string(beforeDescription) + (described ? std::string(1, '\0') : "") + *latin1;
  return '\1' + std::string(beforeDescription) + (described ? utf16WithBom("") + std::string(2, '\0') : "") +
         utf16WithBom(text);
}

// The ISO-8859-1 bytes of a link as the reader decoded it (bytes 0x80-0x9F included); a character
// that has no byte becomes "?".
std::string linkBytes(std::string_view link) {
  static const std::map<char16_t, char> byteOf = [] {
    std::map<char16_t, char> table;
    // Each byte is sent through the reader's own decoding and the result used as the key, so
    // looking up a decoded character finds the byte it came from.
    for (int byte = 1; byte < 256; ++byte)
      table[ansiToUtf16(latin1ToAnsi(std::string(1, static_cast<char>(byte))))[0]] = static_cast<char>(byte);
    return table;
  }();
  std::string out;
  for (const char16_t unit : ansiToUtf16(link)) {
    const auto found = byteOf.find(unit);
    out += found == byteOf.end() ? '?' : found->second;
  }
  return out;
}

// The size counts the content without the ten header bytes; PrepareHeader adds those ten for each
// frame, so the two must agree. The identifier must have four characters.
std::string frameBytes(std::string_view identifier, unsigned char status, unsigned char format,
                       std::string_view content) {
  std::string frame(identifier);
  appendBigEndian32(frame, static_cast<std::uint32_t>(content.size()));
  frame += static_cast<char>(status);
  frame += static_cast<char>(format);
  frame += content;
  return frame;
}

// A version-4 frame as a version-3 one: size as a plain number, flags moved to their version-3
// bits, unsynchronisation and data length removed; nothing when it cannot be expressed.
std::optional<std::string> asVersion3Frame(const FrameHeader& frame, std::string_view content,
                                           bool tagUnsynchronised) {
  // Either flag is enough: the tag's covers all its frames, the frame's only itself.
  const bool unsynchronised = tagUnsynchronised || (frame.format & v24Unsynchronised);
  const auto split = splitV24Content(content, frame.format, unsynchronised);
  const bool compressed = frame.format & v24Compressed;
  // Version 3 stores the decompressed size in front of compressed data, so a compressed frame that
  // does not tell it cannot be converted.
  if (!split || (compressed && !split->dataLength)) return std::nullopt;
  // The extras stand in the order version 3 expects: decompressed size, encryption method, group.
  // A data length on an uncompressed frame is dropped.
  std::string extras;
  unsigned char format = 0;
  if (compressed) {
    appendBigEndian32(extras, *split->dataLength);
    format |= v23Compressed;
  }
  if (frame.format & v24Encrypted) {
    extras += split->method;
    format |= v23Encrypted;
  }
  if (frame.format & v24Grouped) {
    extras += split->group;
    format |= v23Grouped;
  }
  // Tag alter, file alter and read-only preservation sit one bit higher in version 3.
  const auto status = static_cast<unsigned char>((frame.status & 0x70) << 1);
  return frameBytes(frame.identifier, status, format, extras + split->data);
}

// Collects the frames of an old version-3 or version-4 tag that the frame table does not name;
// false when the old tag cannot be read.
bool collectKeptFrames(const std::string& fileName, TagInfo& info) {
  // Must run while info still has the old header, which supplies the version, the flags and the
  // size.
  const int version = info.header[3];
  const std::int32_t tagSize = TID3v2::FullTagSize(info);
  // No tag, or one of another version, yields no kept frames but is no failure, so the save goes
  // on.
  if (tagSize == 0 || (version != 3 && version != 4)) return true;
  FrameWalker walker(info, tagSize);
  const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
  FrameHeader frame;
  std::string content;
  if (walker.open(fileName)) {
    while (walker.next(frame)) {
      // Frames with a slot are written from the fields by fillFrames; keeping the old ones as well
      // would put them in the tag twice.
      if (frameSlot(frame.identifier, version) ||
          !walker.content(content, std::numeric_limits<std::uint32_t>::max()))
        continue;
      if (version == 3) {
        info.keptFrames += frameBytes(frame.identifier, frame.status, frame.format, content);
      } else if (const auto converted = asVersion3Frame(frame, content, tagUnsynchronised)) {
        info.keptFrames += *converted;
      }
    }
  }
  // A content that could not be read is passed over in the loop; whether that spoils the save is
  // decided here.
  return !walker.failed();
}

// Needs the header and padding from PrepareHeader, whose sum covers exactly the parts joined here.
// Empty slots get no frame, and negative padding adds nothing.
std::string buildTag(const TagInfo& info) {
  std::string tag(reinterpret_cast<const char*>(info.header.data()), info.header.size());
  for (std::size_t slot = 0; slot < info.frames.size(); ++slot)
    if (!info.frames[slot].empty()) tag += frameBytes(FrameIdentifiers[slot], 0, 0, info.frames[slot]);
  tag += info.keptFrames;
  if (info.padding > 0) tag.append(static_cast<std::size_t>(info.padding), '\0');
  return tag;
}

}  // namespace

// The setters change only memory until SaveTag runs. A value that is empty after trimming leaves
// its frame out of the saved tag.
void TID3v2::SetTitle(std::string_view value) { title_ = trimText(value); }
void TID3v2::SetArtist(std::string_view value) { artist_ = trimText(value); }
void TID3v2::SetAlbum(std::string_view value) { album_ = trimText(value); }
void TID3v2::SetYear(std::string_view value) { year_ = trimText(value); }
void TID3v2::SetGenre(std::string_view value) { genre_ = trimText(value); }
void TID3v2::SetComment(std::string_view value) { comment_ = trimText(value); }
void TID3v2::SetCopyright(std::string_view value) { copyright_ = trimText(value); }

void TID3v2::fillFrames(TagInfo& info) const {
  const auto text = [](const std::string& value) { return value.empty() ? std::string() : encodedText(value); };
  info.frames[slotTitle] = text(title_);
  info.frames[slotArtist] = text(artist_);
  info.frames[slotAlbum] = text(album_);
  // Track 0 stands for no track and gets no frame.
  info.frames[slotTrack] = track_ == 0 ? std::string() : encodedText(std::to_string(track_));
  info.frames[slotYear] = text(year_);
  info.frames[slotGenre] = text(genre_);
  info.frames[slotComment] = comment_.empty() ? std::string() : encodedText(comment_, "eng", true);
  info.frames[slotComposer] = text(composer_);
  info.frames[slotEncodedBy] = text(encodedBy_);
  info.frames[slotCopyright] = text(copyright_);
  info.frames[slotLanguage] = text(language_);
  // The two zero bytes are the ISO-8859-1 encoding byte and the terminator of an empty
  // description.
  info.frames[slotURL] = url_.empty() ? std::string() : std::string(2, '\0') + linkBytes(url_);
  for (const std::size_t slot : {slotRecordingTime, slotOriginalArtist, slotContentGroup, slotOriginalAlbum})
    info.frames[slot].clear();
}

// Call after the slots and kept frames are filled, since it adds up their sizes. With 70 bytes
// needed and no old tag, padding is 4026 and the total 4096; the header then holds 4086 as 00 00
// 1F 76.
void TID3v2::PrepareHeader(TagInfo& info) {
  std::int64_t needed = 10 + static_cast<std::int64_t>(info.keptFrames.size());
  for (const std::string& content : info.frames)
    if (!content.empty()) needed += 10 + static_cast<std::int64_t>(content.size());
  const std::int32_t old = FullTagSize(info);
  const bool hasTag = std::memcmp(info.header.data(), "ID3", 3) == 0;
  // An old tag is reused only if the new one fits and it is at most 4096 bytes; padding then fills
  // it to its exact old size, so the data behind it stays in place.
  info.rebuild = !hasTag || old < needed || old > paddedTagSize;
  const std::int64_t padding = (info.rebuild ? paddedTagSize : old) - needed;
  // Padding is negative when more than 4096 bytes are needed. The clamp keeps a huge negative
  // value from changing sign in the narrower type.
  info.padding = static_cast<std::int32_t>(std::max<std::int64_t>(padding, std::numeric_limits<std::int32_t>::min()));
  const std::int64_t total = padding > 0 ? needed + padding : needed;
  // The size field leaves out the ten header bytes. It is split into groups of seven bits, so the
  // top bit of each byte stays clear.
  const auto size = static_cast<std::uint32_t>(total - 10);
  info.header = {'I', 'D', '3', 3, 0, 0,
                 static_cast<unsigned char>((size >> 21) & 0x7F), static_cast<unsigned char>((size >> 14) & 0x7F),
                 static_cast<unsigned char>((size >> 7) & 0x7F), static_cast<unsigned char>(size & 0x7F)};
}

bool TID3v2::SaveTag(const std::string& fileName) {
  const FileEditSession edit(fileName);
  if (!edit.isOpen()) return false;
  TagInfo info;
  // Without the header the old tag's frames could not be carried over.
  if (!LoadTagHeader(edit.path(), info)) return false;
  fillFrames(info);
  if (!collectKeptFrames(edit.path(), info)) return false;
  // Comes after collectKeptFrames because it overwrites the old header that call reads.
  PrepareHeader(info);
  const std::string tag = buildTag(info);
  // Checked before the file is touched; a larger size would lose its upper bits in the header. The
  // limit also keeps the later casts to 32 bits in range.
  if (static_cast<std::int64_t>(tag.size()) > largestTag) return false;
  return info.rebuild ? RewriteFile(edit.path(), tag) : OverwriteTag(edit.path(), tag);
}

bool TID3v2::RemoveTag(const std::string& fileName) { return RewriteFile(fileName, std::nullopt); }

// The tag must be as long as the one it replaces, or it would leave old bytes behind or run into
// the data after it.
bool TID3v2::OverwriteTag(const std::string& fileName, std::string_view tag) {
  const FileEditSession edit(fileName);
  UpdateFile file;
  const auto size = static_cast<std::int32_t>(tag.size());
  // The old bytes are read first so that they can be put back if writing or flushing fails. The
  // result is false even when that succeeds.
  std::string old(tag.size(), '\0');
  if (!file.open(edit) || !file.readAt(0, old.data(), size)) return false;
  if (file.writeAt(0, tag.data(), size) && file.flush()) return true;
  if (file.writeAt(0, old.data(), size)) file.flush();
  return false;
}

bool TID3v2::RewriteFile(const std::string& fileName, std::optional<std::string_view> tag) {
  const FileEditSession edit(fileName);
  TagInfo info;
  // The old header is loaded again from the file, because SaveTag's copy already describes the new
  // tag.
  if (!edit.isOpen() || !LoadTagHeader(edit.path(), info)) return false;
  const bool hasTag = std::memcmp(info.header.data(), "ID3", 3) == 0;
  // Removing a tag from a file that has none reports false.
  if (!tag && !hasTag) return false;
  InputFile source;
  ReplacementFile replacement(edit);
  if (!source.open(edit.path()) || !replacement.create()) return false;
  if (tag && !replacement.write(tag->data(), static_cast<std::int32_t>(tag->size()))) return false;
  // Copying starts behind the old tag, or at 0 without one, so the old tag does not follow the
  // new. The commit comes last and only after a full copy.
  return replacement.copyFrom(source, hasTag ? FullTagSize(info) : 0) && replacement.commit();
}
