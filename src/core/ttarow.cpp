// The ".tta" row: the ID3v2 tag at the start (the tags at the end shown while there is none) for the
// panel and the list, the TTA1 header behind it for the play time.
#include "analysis/ttainfo.h"
#include "formats/ape/framedaudio.h"
#include "formats/tta/ttatag.h"
#include "core/familyrows.h"

namespace {

FormatRow makeTtaRow() {
  return makeWholeTagRow(
      readTtaWholeTag, [](const std::string& fileName) { return playTimeOf(fileName, readTrueAudioLength); },
      removeTtaTag);
}

}  // namespace

const RowDeclaration& ttarowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".tta"},
      .settingsKey = "tta",
      .caption = "TTA",
      .place = 14,
      .make = makeTtaRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readTtaWholeTag>,
      .saveTagEdit = savedByFormat<saveTtaTagEdit>,
      .audioRegion = id3v2TaggedAudioRegion,
      .panelFallbacks = id3v2PanelFallbacks(),
  };
  return declaration;
}
