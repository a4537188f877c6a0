/*
 * Parses a Vorbis comment structure into strings, edits that list and turns it back into bytes.
 * Text and pictures share the one list, so each edit picks out its own entries and leaves the
 * others in their order. Pictures travel as base64 text of a FLAC picture block. The edits change
 * only the structure in memory; the caller parses first and writes the result of
 * vorbisCommentBytes afterwards.
 */
#include "formats/ogg/vorbiscomments.h"

#include <array>

#include "formats/common/base64.h"
#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "formats/ogg/vorbiskeys.h"
#include "platform/text.h"

namespace {

constexpr std::array<const char*, 8> fieldNames = {"TITLE", "ARTIST",  "ALBUM",  "TRACKNUMBER",
                                                   "DATE",  "GENRE",   "COMMENT", "COPYRIGHT"};
constexpr const char* commentFallBack = "DESCRIPTION";
constexpr std::string_view pictureName = "metadata_block_picture";

// Compares the name as spelled, letter case aside, without the other spellings of vorbiskeys. A
// match therefore proves that the "=" stands at name.size(), which callers use to cut out the
// value.
bool hasName(std::string_view comment, std::string_view name) {
  const std::optional<std::string_view> own = vorbisCommentName(comment);
  return own && !own->empty() && equalsIgnoringAsciiCase(*own, name);
}

// The panel text of the first comment of the name; empty when there is none.
std::string firstValue(const VorbisComments& comments, std::string_view name) {
  // The first comment of the name decides even when its value is empty; a later one is not
  // consulted.
  for (const std::string& comment : comments.comments)
    if (hasName(comment, name)) return utf8PrefixToAnsi(trimText(std::string_view(comment).substr(name.size() + 1)));
  return {};
}

bool takeLength(ByteSpan bytes, std::size_t& at, std::uint32_t& length) {
  // The position never passes the end, so this subtraction cannot wrap below zero.
  if (bytes.size() - at < 4) return false;
  length = littleEndian32(bytes.data() + at);
  at += 4;
  return true;
}

bool takeString(ByteSpan bytes, std::size_t& at, std::string& out) {
  std::uint32_t length = 0;
  // Compares the length with the bytes left instead of adding it to the position, so a huge length
  // cannot overflow the sum. A length equal to the bytes left is accepted.
  if (!takeLength(bytes, at, length) || bytes.size() - at < length) return false;
  out.assign(reinterpret_cast<const char*>(bytes.data() + at), length);
  at += length;
  return true;
}

void appendString(ByteBuffer& out, std::string_view text) {
  appendLittleEndian32(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

std::optional<VorbisComments> parseVorbisComments(ByteSpan bytes) {
  VorbisComments parsed;
  std::size_t at = 0;
  std::uint32_t count = 0;
  if (!takeString(bytes, at, parsed.vendor) || !takeLength(bytes, at, count)) return std::nullopt;
  // Each string takes at least its length: a count beyond that is damage, not a reason to allocate.
  if (count > (bytes.size() - at) / 4) return std::nullopt;
  // The strings are sized at once from the checked count: with 40 bytes left, at most 10 comments
  // are allocated.
  parsed.comments.resize(count);
  for (std::string& comment : parsed.comments)
    if (!takeString(bytes, at, comment)) return std::nullopt;
  // Kept so that writing gives it back; in an Ogg Vorbis packet the framing bit is in here.
  parsed.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return parsed;
}

// Lengths and count are taken from the strings as they are now, so an edit needs no bookkeeping.
// Unedited, a parsed structure gives back the bytes it came from.
ByteBuffer vorbisCommentBytes(const VorbisComments& comments) {
  ByteBuffer out;
  appendString(out, comments.vendor);
  appendLittleEndian32(out, static_cast<std::uint32_t>(comments.comments.size()));
  for (const std::string& comment : comments.comments) appendString(out, comment);
  out.insert(out.end(), comments.trailing.begin(), comments.trailing.end());
  return out;
}

audiotag vorbisCommentFields(const VorbisComments& comments) {
  audiotag fields;
  for (std::size_t i = 0; i < fieldNames.size(); ++i) audiotagField(fields, i) = firstValue(comments, fieldNames[i]);
  // Reduces the track text to its number, a negative result counting as 0.
  fields.Track = trackText(static_cast<std::uint32_t>(std::max(0, trackNumberOfTagText(fields.Track))));
  // An empty COMMENT falls back as well, not just a missing one.
  if (fields.Comment.empty()) fields.Comment = firstValue(comments, commentFallBack);
  return fields;
}

void replaceVorbisComments(VorbisComments& comments, std::string_view key, const std::vector<std::string>& values,
                           std::string_view name) {
  std::vector<std::string>& list = comments.comments;
  std::size_t place = list.size();
  std::string firstName;
  // Walking backwards keeps the indexes still to visit valid after an erase, and leaves place and
  // firstName at the first match. With matches at 1 and 3, 3 goes first, then 1, and the new
  // values go in at 1.
  for (std::size_t k = list.size(); k-- > 0;) {
    if (vorbisFieldKey(list[k]) != key) continue;
    place = k;
    firstName = list[k].substr(0, list[k].find('='));
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
  }
  // The file's own letter case of the name stays, so that an edit and its undo give the bytes back.
  std::string written(name.empty() ? key : name);
  // Holds only when the old name is the one to be written, letter case aside: "Title" stays for
  // TITLE, but "Album Artist" becomes ALBUMARTIST.
  if (upperAscii(firstName) == upperAscii(written)) written = firstName;
  std::vector<std::string> added;
  for (const std::string& value : values) added.push_back(std::string(written) + "=" + value);
  // With no values nothing is inserted, so an empty list deletes the key.
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), added.begin(), added.end());
}

void removeVorbisTextComments(VorbisComments& comments) {
  // Goes by the name alone, so a picture comment that cannot be decoded stays too, while a string
  // without "=" goes.
  std::erase_if(comments.comments, [](const std::string& comment) { return !hasName(comment, pictureName); });
}

std::optional<Picture> vorbisCommentPicture(std::string_view comment) {
  if (!hasName(comment, pictureName)) return std::nullopt;
  const auto block = base64Decode(comment.substr(pictureName.size() + 1));
  return block ? readFlacPictureBlock(*block) : std::nullopt;
}

std::string vorbisPictureComment(const Picture& picture) {
  return "METADATA_BLOCK_PICTURE=" + base64Encode(flacPictureBlock(picture));
}

std::vector<Picture> vorbisCommentPictures(const VorbisComments& comments) {
  std::vector<Picture> pictures;
  for (const std::string& comment : comments.comments)
    if (std::optional<Picture> picture = vorbisCommentPicture(comment)) pictures.push_back(std::move(*picture));
  return pictures;
}

void setVorbisCommentPictures(VorbisComments& comments, const std::vector<Picture>& pictures) {
  std::vector<std::string>& list = comments.comments;
  std::size_t place = list.size();
  for (std::size_t k = list.size(); k-- > 0;) {
    // A picture comment that does not decode is passed over here, so it survives the replacement.
    if (!vorbisCommentPicture(list[k])) continue;
    place = k;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
  }
  std::vector<std::string> added;
  for (const Picture& picture : pictures) added.push_back(vorbisPictureComment(picture));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), added.begin(), added.end());
}

void applyPictureEdit(VorbisComments& comments, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return;
  // The two lists run in parallel: entry k of types belongs to the comment at pictureAt[k], and
  // removed is indexed the same way.
  std::vector<std::size_t> pictureAt;
  std::vector<std::uint8_t> types;
  for (std::size_t i = 0; i < comments.comments.size(); ++i)
    if (const auto picture = vorbisCommentPicture(comments.comments[i])) {
      pictureAt.push_back(i);
      types.push_back(picture->type);
    }
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  // Erasing from the last picture down keeps the smaller positions in pictureAt right.
  for (std::size_t k = pictureAt.size(); k-- > 0;)
    if (removed[k]) comments.comments.erase(comments.comments.begin() + static_cast<std::ptrdiff_t>(pictureAt[k]));
  // Added after the removals, at the end of the list and not in the place of a removed picture.
  if (edit.action == PictureEdit::Action::SetFront) comments.comments.push_back(vorbisPictureComment(edit.picture));
}
