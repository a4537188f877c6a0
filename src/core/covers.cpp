#include "core/covers.h"

#include "core/dispatch.h"

namespace {

const RowDeclaration* coverRowFor(const std::string& fileName) {
  const RowDeclaration* declaration = declarationFor(fileName);
  return declaration && declaration->readCover && declaration->saveCover ? declaration : nullptr;
}

}  // namespace

bool rowHasCovers(const std::string& fileName) { return coverRowFor(fileName) != nullptr; }

std::optional<Picture> readFrontCover(const std::string& fileName) {
  const RowDeclaration* row = coverRowFor(fileName);
  return row ? row->readCover(fileName) : std::nullopt;
}

bool saveCoverEdit(const std::string& fileName, const PictureEdit& edit) {
  const RowDeclaration* row = coverRowFor(fileName);
  return row && underOneLock(fileName, [&] { return row->saveCover(fileName, edit); });
}
