// The ".wv" row: the APE tag at the end for the panel and the list, the first WavPack block's header
// for the play time.
#include "analysis/wavpackinfo.h"
#include "formats/ape/apewholetag.h"
#include "formats/ape/framedaudio.h"
#include "core/familyrows.h"

namespace {

FormatRow makeWvRow() {
  return makeApeTaggedRow([](const std::string& fileName) { return playTimeOf(fileName, readWavPackLength); });
}

}  // namespace

const RowDeclaration& wvrowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".wv"},
      .settingsKey = "wv",
      .caption = "WV",
      .place = 11,
      .make = makeWvRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readApeWholeTag>,
      .saveTagEdit = savedByFormat<saveApeTagEdit>,
      .audioRegion = apeTaggedAudioRegion,
      .storesKey = apeStoresKey,
  };
  return declaration;
}
