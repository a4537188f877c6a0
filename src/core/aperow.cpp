// The ".ape" row: the APE tag for the panel and the list, the Monkey's Audio header for the play time.
#include "analysis/apeinfo.h"
#include "formats/ape/apepictures.h"
#include "formats/ape/apetag.h"
#include "formats/ape/apewholetag.h"
#include "formats/ape/framedaudio.h"
#include "core/dispatch.h"

namespace {

struct ApeObjects {
  TAPEtag apeTag;
  TMonkey monkey;
};

void getapetag(TAPEtag& apeTag, const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  apeTag.ReadTag(fileName);
  if (!apeTag.Exists()) return;
  tag.Title = apeTag.Title();
  tag.Artist = apeTag.Artist();
  tag.Album = apeTag.Album();
  tag.Track = trackText(apeTag.Track());
  tag.Year = apeTag.Year();
  tag.Genre = apeTag.Genre();
  tag.Comment = apeTag.Comment();
  tag.Copyright = apeTag.Copyright();
}

FormatRow makeApeRow() {
  const auto objects = std::make_shared<ApeObjects>();
  FormatRow row;
  row.readTag = [objects](const std::string& fileName, audiotag& tag) {
    getapetag(objects->apeTag, fileName, tag);
    return RowResult::done();
  };
  row.listEntry = [objects](const std::string& fileName, ListEntry& entry) {
    objects->monkey.ReadFile(fileName);
    audiotag tag;
    getapetag(objects->apeTag, fileName, tag);
    entry = listEntryOf(objects->monkey.Duration(), tag);
    return RowResult::done();
  };
  // Every field is set, so nothing another file left in the object is written.
  row.remove = [objects](const std::string& path) {
    return objects->apeTag.RemoveTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

const RowDeclaration& aperowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".ape"},
      .settingsKey = "ape",
      .caption = "APE",
      .place = 4,
      .make = makeApeRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readApeWholeTag>,
      .saveTagEdit = savedByFormat<saveApeTagEdit>,
      .audioRegion = monkeyAudioRegion,
      .storesKey = apeStoresKey,
  };
  return declaration;
}
