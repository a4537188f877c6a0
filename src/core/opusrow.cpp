// The ".opus" row: the OpusTags comments shown in the panel, play time from the last page, covers
// in METADATA_BLOCK_PICTURE comments.
#include "formats/ogg/oggaudio.h"
#include "formats/ogg/opusfile.h"
#include "formats/ogg/vorbiskeys.h"
#include "core/dispatch.h"

namespace {

FormatRow makeOpusRow() {
  FormatRow row;
  row.readTag = [](const std::string& fileName, audiotag& tag) {
    tag = readOpusTag(fileName).fields;
    return RowResult::done();
  };
  row.listEntry = [](const std::string& fileName, ListEntry& entry) {
    const OpusTag tag = readOpusTag(fileName);
    entry = listEntryOf(tag.duration, tag.fields);
    return RowResult::done();
  };
  row.remove = [](const std::string& path) {
    return removeOpusTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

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
