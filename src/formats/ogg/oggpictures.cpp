/*
 * Finds the pictures held in Vorbis comments and edits the list of comments around them. Both
 * functions let vorbisCommentPicture decide whether a comment is a picture, and a comment it
 * cannot read as one is passed over. Comment texts are views into the packet, which therefore has
 * to outlive them.
 */
#include "formats/ogg/oggpictures.h"

#include "formats/common/pictureedit.h"
#include "formats/ogg/vorbiscomments.h"
#include "platform/errors.h"

namespace {

// other must come from this same packet: offset and length are used without a check.
std::string_view commentText(const ByteBuffer& packet, const OtherComment& other) {
  return {reinterpret_cast<const char*>(packet.data()) + other.offset, static_cast<std::size_t>(other.length)};
}

}  // namespace

std::optional<Picture> readOggFrontCover(const std::string& fileName) {
  InputFile file;
  OggFileInfo info;
  try {
    if (!analyseOggVorbis(fileName, file, info) || !info.HasComments || !info.CommentsWhole) return std::nullopt;
  } catch (const VelmoraError&) {
    return std::nullopt;  // the tag read of the same file reports what went wrong
  }
  ByteBuffer packet;
  // The analysis keeps no packet bytes, so the comment packet is read again from the second page.
  OggPacketReader reader(file, info.SecondPage);
  if (!reader.readRest(packet)) return std::nullopt;
  std::optional<Picture> first;
  for (const OtherComment& other : info.Others) {
    std::optional<Picture> picture = vorbisCommentPicture(commentText(packet, other));
    if (!picture) continue;
    if (picture->type == PictureFrontCover) return picture;
    if (!first) first = std::move(picture);
  }
  return first;
}

std::vector<std::string> applyVorbisPictureEdit(std::vector<OtherComment>& others, const ByteBuffer& commentPacket,
                                                const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return {};
  std::vector<std::size_t> pictureAt;  // indices into others
  std::vector<std::uint8_t> types;
  for (std::size_t i = 0; i < others.size(); ++i)
    if (const auto picture = vorbisCommentPicture(commentText(commentPacket, others[i]))) {
      pictureAt.push_back(i);
      types.push_back(picture->type);
    }
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  // Erases from the back so that earlier indices stay right: with pictures at 1 and 3, erasing 1
  // first would move the other to 2.
  for (std::size_t k = pictureAt.size(); k-- > 0;)
    if (removed[k]) others.erase(others.begin() + static_cast<std::ptrdiff_t>(pictureAt[k]));
  if (edit.action != PictureEdit::Action::SetFront) return {};
  // Returned instead of added to others, whose entries point into the packet, where the new text
  // does not lie.
  return {vorbisPictureComment(edit.picture)};
}
