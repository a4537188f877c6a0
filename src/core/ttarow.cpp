// The ".tta" row: the ID3v2 tag at the start for the panel and the list, the TTA1 header behind it
// for the play time. Tags at the end are kept as they are.
#include "analysis/ttainfo.h"
#include "formats/ape/framedaudio.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "core/familyrows.h"

namespace {

FormatRow makeTtaRow() {
  return makeId3v2TaggedRow([](const std::string& fileName) { return playTimeOf(fileName, readTrueAudioLength); });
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
      .readWholeTag = readByFormat<readId3v2WholeTag>,
      .saveTagEdit = savedByFormat<saveId3v2TagEdit>,
      .audioRegion = id3v2TaggedAudioRegion,
      .panelFallbacks = id3v2PanelFallbacks(),
  };
  return declaration;
}
