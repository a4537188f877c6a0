// The ".mpc" row: the APE tag at the end for the panel and the list, the Musepack stream header
// (version 7 or 8) for the play time.
#include "analysis/musepackinfo.h"
#include "formats/ape/apewholetag.h"
#include "formats/ape/framedaudio.h"
#include "core/familyrows.h"

namespace {

FormatRow makeMpcRow() {
  return makeApeTaggedRow([](const std::string& fileName) { return playTimeOf(fileName, readMusepackLength); });
}

}  // namespace

const RowDeclaration& mpcrowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".mpc"},
      .settingsKey = "mpc",
      .caption = "MPC",
      .place = 12,
      .make = makeMpcRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readApeWholeTag>,
      .saveTagEdit = savedByFormat<saveApeTagEdit>,
      .audioRegion = apeTaggedAudioRegion,
      .storesKey = apeStoresKey,
  };
  return declaration;
}
