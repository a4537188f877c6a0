// The ".flac" row: the VORBIS_COMMENT block shown in the panel, play time from STREAMINFO, covers
// in PICTURE blocks.
#include "formats/flac/flacfile.h"
#include "formats/flac/flacmetadata.h"
#include "formats/ogg/vorbiskeys.h"
#include "core/dispatch.h"

namespace {

// The closures capture nothing: each call reads into its own FlacTag, so no state passes from one
// file to the next.
FormatRow makeFlacRow() {
  FormatRow row;
  row.readTag = [](const std::string& fileName, audiotag& tag) {
    tag = readFlacTag(fileName).fields;
    return RowResult::done();
  };
  row.listEntry = [](const std::string& fileName, ListEntry& entry) {
    const FlacTag tag = readFlacTag(fileName);
    entry = listEntryOf(tag.duration, tag.fields);
    return RowResult::done();
  };
  row.remove = [](const std::string& path) {
    return removeFlacTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

const RowDeclaration& flacrowDeclaration() {
  // Static because callers keep pointers to it, as FormatRow does. The initialisers must follow
  // the member order of RowDeclaration; members left out keep their defaults, so the row is listed
  // by default. With DESCRIPTION as fallback, a file without COMMENT shows that key in the Comment
  // box.
  static const RowDeclaration declaration{
      .extensions = {".flac"},
      .settingsKey = "flac",
      .caption = "FLAC",
      .place = 5,
      .make = makeFlacRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readFlacWholeTag>,
      .saveTagEdit = savedByFormat<saveFlacTagEdit>,
      .audioRegion = flacAudioRegion,
      .storesKey = vorbisStoresKey,
      .panelFallbacks = {{"COMMENT", "DESCRIPTION"}},
  };
  return declaration;
}
