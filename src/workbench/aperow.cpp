// The ".ape" row: the APE tag for the panel and the list, the Monkey's Audio header for the play time.
#include "analysis/apeinfo.h"
#include "formats/apetag.h"
#include "workbench/formatrows.h"

namespace {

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

}  // namespace

FormatRow makeApeRow(TAPEtag& apeTag, TMonkey& monkey) {
  FormatRow row;
  row.extension = ".ape";
  row.enabled = &config::ape;
  row.readTag = [&apeTag](const std::string& fileName, audiotag& tag) { getapetag(apeTag, fileName, tag); };
  row.listEntry = [&apeTag, &monkey](const std::string& fileName) {
    monkey.ReadFile(fileName);
    audiotag tag;
    getapetag(apeTag, fileName, tag);
    return ListEntry{monkey.Duration(), tag.Title, tag.Artist};
  };
  // Every field is set, so nothing another file left in the object is written.
  row.save = [&apeTag](const std::string& path, const audiotag& texts) {
    apeTag.SetTitle(texts.Title);
    apeTag.SetArtist(texts.Artist);
    apeTag.SetAlbum(texts.Album);
    apeTag.SetTrack(static_cast<std::uint8_t>(trackNumberFromEdit(texts.Track)));
    apeTag.SetYear(texts.Year);
    apeTag.SetGenre(texts.Genre);
    apeTag.SetComment(texts.Comment);
    apeTag.SetCopyright(texts.Copyright);
    return apeTag.SaveTag(path);
  };
  row.remove = [&apeTag](const std::string& path) { apeTag.RemoveTag(path); };
  return row;
}
