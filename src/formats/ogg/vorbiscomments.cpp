#include "formats/ogg/vorbiscomments.h"

#include <array>

#include "formats/common/base64.h"
#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "platform/text.h"

namespace {

constexpr std::array<const char*, 8> fieldNames = {"TITLE", "ARTIST",  "ALBUM",  "TRACKNUMBER",
                                                   "DATE",  "GENRE",   "COMMENT", "COPYRIGHT"};
constexpr std::size_t trackField = 3;
constexpr std::size_t commentField = 6;
constexpr const char* commentFallBack = "DESCRIPTION";
constexpr std::string_view pictureName = "metadata_block_picture";

std::string_view nameOf(std::string_view comment) {
  const std::size_t equals = comment.find('=');
  return equals == std::string_view::npos ? std::string_view() : comment.substr(0, equals);
}

bool hasName(std::string_view comment, std::string_view name) {
  const std::string_view own = nameOf(comment);
  return !own.empty() && lowerAscii(own) == lowerAscii(name);
}

// The panel text of the first comment of the name; empty when there is none.
std::string firstValue(const VorbisComments& comments, std::string_view name) {
  for (const std::string& comment : comments.comments)
    if (hasName(comment, name)) return utf8PrefixToAnsi(trimText(std::string_view(comment).substr(name.size() + 1)));
  return {};
}

// A field's text as a save writes it (and as a reading would show it).
std::string storedForm(const audiotag& fields, std::size_t index) {
  const std::string text = trimText(audiotagField(fields, index));
  if (index == trackField) return trackText(static_cast<std::uint32_t>(std::max(0, trackNumberFromEdit(text))));
  return utf16ToAnsi(ansiToUtf16(text));
}

bool takeLength(ByteSpan bytes, std::size_t& at, std::uint32_t& length) {
  if (bytes.size() - at < 4) return false;
  length = littleEndian32(bytes.data() + at);
  at += 4;
  return true;
}

bool takeString(ByteSpan bytes, std::size_t& at, std::string& out) {
  std::uint32_t length = 0;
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
  parsed.comments.resize(count);
  for (std::string& comment : parsed.comments)
    if (!takeString(bytes, at, comment)) return std::nullopt;
  parsed.trailing.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
  return parsed;
}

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
  fields.Track = trackText(static_cast<std::uint32_t>(std::max(0, trackNumberOfTagText(fields.Track))));
  if (fields.Comment.empty()) fields.Comment = firstValue(comments, commentFallBack);
  return fields;
}

void setVorbisCommentFields(VorbisComments& comments, const audiotag& fields) {
  std::vector<std::string>& list = comments.comments;
  for (std::size_t i = 0; i < fieldNames.size(); ++i) {
    const std::string wanted = storedForm(fields, i);
    if (wanted == audiotagField(vorbisCommentFields(comments), i)) continue;
    const std::string_view name = fieldNames[i];
    std::size_t place = list.size();
    for (std::size_t k = list.size(); k-- > 0;) {
      // An emptied comment box takes the fall-back with it, which would otherwise fill it on reading.
      const bool fallBack = i == commentField && wanted.empty() && hasName(list[k], commentFallBack);
      if (!hasName(list[k], name) && !fallBack) continue;
      if (!fallBack) place = k;
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    }
    place = std::min(place, list.size());
    if (!wanted.empty()) list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), std::string(name) + "=" + wanted);
  }
}

void removeVorbisTextComments(VorbisComments& comments) {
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

std::optional<Picture> vorbisCommentsFrontCover(const VorbisComments& comments) {
  std::optional<Picture> first;
  for (const std::string& comment : comments.comments) {
    std::optional<Picture> picture = vorbisCommentPicture(comment);
    if (!picture) continue;
    if (picture->type == PictureFrontCover) return picture;
    if (!first) first = std::move(picture);
  }
  return first;
}

void applyPictureEdit(VorbisComments& comments, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return;
  std::vector<std::size_t> pictureAt;
  std::vector<std::uint8_t> types;
  for (std::size_t i = 0; i < comments.comments.size(); ++i)
    if (const auto picture = vorbisCommentPicture(comments.comments[i])) {
      pictureAt.push_back(i);
      types.push_back(picture->type);
    }
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  for (std::size_t k = pictureAt.size(); k-- > 0;)
    if (removed[k]) comments.comments.erase(comments.comments.begin() + static_cast<std::ptrdiff_t>(pictureAt[k]));
  if (edit.action == PictureEdit::Action::SetFront) comments.comments.push_back(vorbisPictureComment(edit.picture));
}
