// The ".opus" row: the OpusTags comments shown in the panel, play time from the last page, covers
// in METADATA_BLOCK_PICTURE comments.
#include "formats/ogg/oggaudio.h"
#include "formats/ogg/opusfile.h"
#include "formats/ogg/vorbiskeys.h"
#include "core/familyrows.h"

namespace {

FormatRow makeOpusRow() { return makeOggCommentRow(readOpusTag, removeOpusTag); }

}  // namespace

const RowDeclaration& opusrowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".opus"},
      .settingsKey = "opus",
      .caption = "OPUS",
      .place = 6,
      .make = makeOpusRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readOpusWholeTag>,
      .saveTagEdit = savedByFormat<saveOpusTagEdit>,
      .audioRegion = opusAudioRegion,
      .storesKey = vorbisStoresKey,
      .panelFallbacks = {{"COMMENT", "DESCRIPTION"}},
  };
  return declaration;
}
