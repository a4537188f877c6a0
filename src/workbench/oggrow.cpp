// The ".ogg" row: Vorbis comments shown in the panel (the vendor string in the Copyright box),
// play time from the last page, save and remove through the window's TOggVorbis.
#include "formats/oggvorbis.h"
#include "workbench/formatrows.h"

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

}  // namespace

FormatRow makeOggRow(TOggVorbis& ogg) {
  FormatRow row;
  row.extension = ".ogg";
  row.enabled = &config::ogg;
  row.readTag = [&ogg](const std::string& fileName, audiotag& tag) { getoggtag(ogg, fileName, tag); };
  row.listEntry = [&ogg](const std::string& fileName) {
    // One reading serves both: the tag reader would read the same file into the same object again.
    const bool read = ogg.ReadFile(fileName);
    ListEntry entry;
    entry.duration = ogg.Duration();
    if (read && ogg.IsValid()) {
      entry.title = ogg.Title;
      entry.artist = ogg.Artist;
    }
    return entry;
  };
  row.save = [&ogg](const std::string& path, const audiotag& texts) {
    ogg.Title = texts.Title;
    ogg.Artist = texts.Artist;
    ogg.Album = texts.Album;
    ogg.Track = static_cast<std::uint16_t>(trackNumberFromEdit(texts.Track));
    ogg.Year = texts.Year;
    ogg.Genre = texts.Genre;
    ogg.Comment = texts.Comment;
    return ogg.SaveTag(path);
  };
  row.remove = [&ogg](const std::string& path) { ogg.RemoveTag(path); };
  return row;
}
