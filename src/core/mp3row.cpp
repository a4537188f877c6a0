// The ".mp3" row: the ID3v2 tag for the panel and the list, the MPEG frames for the play time.
#include "analysis/mpegaudio.h"
#include "formats/ape/framedaudio.h"
#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2pictures.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "core/dispatch.h"

namespace {

struct Mp3Objects {
  TID3v2 id3v2;
  TMPEGaudio mpeg;
};

// The ID3v2 tag's fields, or the empty record when there is none.
void getmp3tag(TID3v2& id3v2, const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  id3v2.ReadTag(fileName);
  if (id3v2.Exists()) tag = id3v2PanelFields(id3v2);
}

FormatRow makeMp3Row() {
  const auto objects = std::make_shared<Mp3Objects>();
  FormatRow row;
  row.readTag = [objects](const std::string& fileName, audiotag& tag) {
    getmp3tag(objects->id3v2, fileName, tag);
    return RowResult::done();
  };
  row.listEntry = [objects](const std::string& fileName, ListEntry& entry) {
    objects->mpeg.ReadFile(fileName);  // a file that cannot be read or holds no audio lasts 0 s
    audiotag tag;
    getmp3tag(objects->id3v2, fileName, tag);
    entry = listEntryOf(objects->mpeg.Duration(), tag);
    return RowResult::done();
  };
  row.remove = [objects](const std::string& path) {
    return objects->id3v2.RemoveTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

const RowDeclaration& mp3rowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".mp3"},
      .settingsKey = "mp3",
      .caption = "MP3",
      .place = 1,
      .make = makeMp3Row,
      .carriesPictures = true,
      .readWholeTag = readByFormat<readId3v2WholeTag>,
      .saveTagEdit = savedByFormat<saveId3v2TagEdit>,
      .audioRegion = mp3AudioRegion,
      .panelFallbacks = id3v2PanelFallbacks(),
  };
  return declaration;
}
