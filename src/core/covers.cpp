#include "core/covers.h"

#include "core/dispatch.h"
#include "core/tagsave.h"

namespace {

const RowDeclaration* coverRowFor(const std::string& fileName) {
  const RowDeclaration* declaration = declarationFor(fileName);
  return declaration && declaration->readCover && declaration->saveTagEdit ? declaration : nullptr;
}

}  // namespace

bool rowHasCovers(const std::string& fileName) { return coverRowFor(fileName) != nullptr; }

std::optional<Picture> readFrontCover(const std::string& fileName) {
  const RowDeclaration* row = coverRowFor(fileName);
  return row ? row->readCover(fileName) : std::nullopt;
}

bool saveCoverEdit(const std::string& fileName, const PictureEdit& edit) {
  return rowHasCovers(fileName) && saveTagChanges(fileName, TagChanges{{}, edit, std::nullopt});
}
