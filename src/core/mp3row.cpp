// The ".mp3" row: the ID3v2 tag for the panel and the list, the MPEG frames for the play time.
#include "analysis/mpegaudio.h"
#include "formats/ape/framedaudio.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "core/familyrows.h"

namespace {

FormatRow makeMp3Row() {
  const auto mpeg = std::make_shared<TMPEGaudio>();
  return makeId3v2TaggedRow([mpeg](const std::string& fileName) {
    mpeg->ReadFile(fileName);
    return mpeg->Duration();
  });
}

}  // namespace

const RowDeclaration& mp3rowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".mp3"},
      .settingsKey = "mp3",
      .caption = "MP3",
      .place = 1,
      .make = makeMp3Row,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readId3v2WholeTag>,
      .saveTagEdit = savedByFormat<saveId3v2TagEdit>,
      .audioRegion = id3v2TaggedAudioRegion,
      .panelFallbacks = id3v2PanelFallbacks(),
  };
  return declaration;
}
