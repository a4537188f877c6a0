/*
 * Reads and writes the cover of a file through the whole-tag functions, after checking that the
 * row for its extension carries pictures.
 */
#include "core/covers.h"

#include "formats/common/pictureedit.h"
#include "core/dispatch.h"
#include "core/tagsave.h"

bool rowHasCovers(const std::string& fileName) {
  const RowDeclaration* declaration = declarationFor(fileName);
  return declaration && declaration->carriesPictures;
}

std::optional<Picture> readFrontCover(const std::string& fileName) {
  Tag tag;
  if (!rowHasCovers(fileName) || !readWholeTag(fileName, tag) || tag.pictures.empty()) return std::nullopt;
  // The index that comes back counts in this list, so the types must keep the order of
  // tag.pictures. The check above ensures there is at least one.
  std::vector<std::uint8_t> types;
  for (const Picture& picture : tag.pictures) types.push_back(picture.type);
  return std::move(tag.pictures[shownPictureIndex(types)]);
}

bool saveCoverEdit(const std::string& fileName, const PictureEdit& edit) {
  return rowHasCovers(fileName) && saveTagChanges(fileName, TagChanges{{}, edit, std::nullopt});
}
