// The ".ogg" row: Vorbis comments shown in the panel (the vendor string in the Copyright box),
// play time from the last page, save and remove through the row's TOggVorbis.
#include "formats/ogg/oggaudio.h"
#include "formats/ogg/oggvorbis.h"
#include "formats/ogg/oggvorbistag.h"
#include "formats/ogg/vorbiskeys.h"
#include "core/dispatch.h"

namespace {

void getoggtag(TOggVorbis& ogg, const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  if (!ogg.ReadFile(fileName) || !ogg.IsValid()) return;
  tag.Title = ogg.Title;
  tag.Artist = ogg.Artist;
  tag.Album = ogg.Album;
  tag.Track = trackText(ogg.Track);
  tag.Year = ogg.Year;
  tag.Genre = ogg.Genre;
  tag.Comment = ogg.Comment;
  tag.Copyright = ogg.Vendor;
}

FormatRow makeOggRow() {
  const auto ogg = std::make_shared<TOggVorbis>();
  FormatRow row;
  row.readTag = [ogg](const std::string& fileName, audiotag& tag) {
    getoggtag(*ogg, fileName, tag);
    return RowResult::done();
  };
  row.listEntry = [ogg](const std::string& fileName, ListEntry& entry) {
    // One reading serves both: the tag reader would read the same file into the same object again.
    const bool read = ogg->ReadFile(fileName);
    entry = {};
    entry.duration = ogg->Duration();
    if (read && ogg->IsValid()) {
      entry.title = ogg->Title;
      entry.artist = ogg->Artist;
      entry.album = ogg->Album;
      entry.track = trackText(ogg->Track);
      entry.year = ogg->Year;
      entry.genre = ogg->Genre;
    }
    return RowResult::done();
  };
  row.remove = [ogg](const std::string& path) {
    return ogg->RemoveTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

const RowDeclaration& oggrowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".ogg"},
      .settingsKey = "ogg",
      .caption = "OGG",
      .place = 3,
      .make = makeOggRow,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readOggWholeTag>,
      .saveTagEdit = savedByFormat<saveOggTagEdit>,
      .audioRegion = vorbisAudioRegion,
      .storesKey = vorbisStoresKey,
      .copyrightBoxShowsOther = true,
      .panelFallbacks = {{"COMMENT", "DESCRIPTION"}},
  };
  return declaration;
}
