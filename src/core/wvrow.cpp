// The ".wv" row: the APE tag at the end for the panel and the list, the first WavPack block's header
// for the play time.
#include "analysis/wavpackinfo.h"
#include "core/familyrows.h"

const RowDeclaration& wvrowDeclaration() {
  static const RowDeclaration declaration = apeTaggedDeclaration({
      .extensions = {".wv"},
      .settingsKey = "wv",
      .caption = "WV",
      .place = 11,
      .make =
          [] {
            return makeApeTaggedRow([](const std::string& fileName) { return playTimeOf(fileName, readWavPackLength); });
          },
  });
  return declaration;
}
