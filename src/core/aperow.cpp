// The ".ape" row: the APE tag for the panel and the list, the Monkey's Audio header for the play time.
#include "analysis/apeinfo.h"
#include "core/familyrows.h"

namespace {

FormatRow makeApeRow() {
  const auto monkey = std::make_shared<TMonkey>();
  return makeApeTaggedRow([monkey](const std::string& fileName) {
    monkey->ReadFile(fileName);
    return monkey->Duration();
  });
}

}  // namespace

const RowDeclaration& aperowDeclaration() {
  static const RowDeclaration declaration = apeTaggedDeclaration({
      .extensions = {".ape"},
      .settingsKey = "ape",
      .caption = "APE",
      .place = 4,
      .make = makeApeRow,
  });
  return declaration;
}
