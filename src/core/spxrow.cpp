// The ".spx" row: the Speex stream's comments shown in the panel, play time from the last page at
// the header's rate, covers in METADATA_BLOCK_PICTURE comments.
#include "formats/ogg/oggaudio.h"
#include "formats/ogg/speexfile.h"
#include "formats/ogg/vorbiskeys.h"
#include "core/familyrows.h"

namespace {

FormatRow makeSpxRow() { return makeOggCommentRow(readSpeexTag, removeSpeexTag); }

}  // namespace

const RowDeclaration& spxrowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".spx"},
      .settingsKey = "spx",
      .caption = "SPX",
      .place = 13,
      .make = makeSpxRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readSpeexWholeTag>,
      .saveTagEdit = savedByFormat<saveSpeexTagEdit>,
      .audioRegion = speexAudioRegion,
      .storesKey = vorbisStoresKey,
      .panelFallbacks = {{"COMMENT", "DESCRIPTION"}},
  };
  return declaration;
}
