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

FormatRow makeMp3Row(TID3v2& id3v2) {
  FormatRow row;
  row.extension = ".mp3";
  row.enabled = &config::mp3;
  row.readTag = [&id3v2](const std::string& fileName, audiotag& tag) { getmp3tag(id3v2, fileName, tag); };
  return row;
}
