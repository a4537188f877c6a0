// The ".mpc" row: the APE tag at the end for the panel and the list, the Musepack stream header
// (version 7 or 8) for the play time.
#include "analysis/musepackinfo.h"
#include "core/familyrows.h"

const RowDeclaration& mpcrowDeclaration() {
  static const RowDeclaration declaration = apeTaggedDeclaration({
      .extensions = {".mpc"},
      .settingsKey = "mpc",
      .caption = "MPC",
      .place = 12,
      .make =
          [] {
            return makeApeTaggedRow([](const std::string& fileName) { return playTimeOf(fileName, readMusepackLength); });
          },
  });
  return declaration;
}
