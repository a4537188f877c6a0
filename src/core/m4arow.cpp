// The ".m4a" row (also ".m4b" and ".mp4"): the iTunes-style tag of an MP4 file in the panel, play time
// from its movie header. An ".mp4" with a video track is listed and tagged like any other: its tag
// lies in the same atoms, and a save touches no track.
#include "formats/mp4/mp4atoms.h"
#include "formats/mp4/mp4file.h"
#include "formats/mp4/mp4wholetag.h"
#include "core/dispatch.h"

namespace {

FormatRow makeM4aRow() {
  const auto mp4 = std::make_shared<TMp4File>();
  FormatRow row;
  row.readTag = [mp4](const std::string& fileName, audiotag& tag) {
    mp4->ReadFile(fileName);
    tag = mp4->Tag;
    return RowResult::done();
  };
  row.listEntry = [mp4](const std::string& fileName, ListEntry& entry) {
    mp4->ReadFile(fileName);
    entry = listEntryOf(mp4->Duration(), mp4->Tag);
    return RowResult::done();
  };
  row.remove = [mp4](const std::string& path) {
    return mp4->RemoveTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

const RowDeclaration& m4arowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".m4a", ".m4b", ".mp4"},
      .settingsKey = "m4a",
      .caption = "M4A",
      .place = 7,
      .make = makeM4aRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readMp4WholeTag>,
      .saveTagEdit = savedByFormat<saveMp4TagEdit>,
      .audioRegion = mp4AudioRegion,
  };
  return declaration;
}
