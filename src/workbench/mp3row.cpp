#include "analysis/mpegaudio.h"
#include "formats/id3v2.h"
#include "workbench/formatrows.h"

void getmp3tag(TID3v2& id3v2, const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  id3v2.ReadTag(fileName);
  if (!id3v2.Exists()) return;
  tag.Title = id3v2.Title();
  tag.Artist = id3v2.Artist();
  tag.Album = id3v2.Album();
  tag.Track = trackText(id3v2.Track());
  tag.Year = id3v2.Year();
  tag.Genre = id3v2.Genre();
  tag.Comment = id3v2.Comment();
  tag.Copyright = id3v2.Copyright();
}

FormatRow makeMp3Row(TID3v2& id3v2, TMPEGaudio& mpeg) {
  FormatRow row;
  row.extension = ".mp3";
  row.enabled = &config::mp3;
  row.readTag = [&id3v2](const std::string& fileName, audiotag& tag) { getmp3tag(id3v2, fileName, tag); };
  row.listEntry = [&id3v2, &mpeg](const std::string& fileName) {
    mpeg.ReadFile(fileName);  // a file that cannot be read or holds no audio lasts 0 s
    audiotag tag;
    getmp3tag(id3v2, fileName, tag);
    return ListEntry{mpeg.Duration(), tag.Title, tag.Artist};
  };
  row.save = [&id3v2](const std::string& path, const audiotag& texts) {
    // Read first so that the fields the panel does not show (composer, ...) are this file's;
    // a read cut short would drop them.
    if (!id3v2.ReadTag(path) || id3v2.ReadFailed()) return false;
    id3v2.SetTitle(texts.Title);
    id3v2.SetArtist(texts.Artist);
    id3v2.SetAlbum(texts.Album);
    id3v2.SetYear(texts.Year);
    id3v2.SetGenre(texts.Genre);
    id3v2.SetComment(texts.Comment);
    id3v2.SetCopyright(texts.Copyright);
    id3v2.SetTrack(static_cast<std::uint16_t>(trackNumberFromEdit(texts.Track)));
    return id3v2.SaveTag(path);
  };
  row.remove = [&id3v2](const std::string& path) { id3v2.RemoveTag(path); };
  return row;
}
