/*
 * Decides from the picture types alone which pictures an edit removes, then builds the resulting
 * list from that decision. Pictures that stay keep their order.
 */
#include "formats/common/pictureedit.h"

std::vector<bool> picturesRemovedBy(const PictureEdit& edit, const std::vector<std::uint8_t>& types) {
  std::vector<bool> removed(types.size(), false);
  if (edit.action == PictureEdit::Action::Keep) return removed;
  bool anyFront = false;
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == PictureFrontCover) removed[i] = anyFront = true;
  // Setting a front cover where none exists removes nothing; only RemoveShown falls back to the
  // first picture, the one shownPictureIndex picks.
  if (!anyFront && edit.action == PictureEdit::Action::RemoveShown && !types.empty()) removed[0] = true;
  return removed;
}

std::vector<Picture> picturesAfter(const PictureEdit& edit, const std::vector<Picture>& pictures) {
  std::vector<std::uint8_t> types;
  for (const Picture& picture : pictures) types.push_back(picture.type);
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  std::vector<Picture> kept;
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (!removed[i]) kept.push_back(pictures[i]);
  // Types 0, 3, 4 become 0, 4 and then the new picture.
  if (edit.action == PictureEdit::Action::SetFront) kept.push_back(edit.picture);
  return kept;
}

std::size_t shownPictureIndex(const std::vector<std::uint8_t>& types) {
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == PictureFrontCover) return i;
  // Also the answer for an empty list, so check for pictures before indexing.
  return 0;
}
