// The ".wma" row: every operation works on a fresh record of the file's attributes.
#include "formats/asf/asfheader.h"
#include "formats/asf/wmakeys.h"
#include "formats/asf/wmapictures.h"
#include "formats/asf/wmareader.h"
#include "formats/asf/wmawholetag.h"
#include "platform/files.h"
#include "platform/text.h"
#include "core/dispatch.h"

namespace {

// The panel fields and the record fields they show; Comment is the wide Description.
struct MappedField {
  std::string audiotag::*tag;
  std::string TTagsData::*record;
};
const MappedField mappedFields[] = {
    {&audiotag::Title, &TTagsData::Title},       {&audiotag::Artist, &TTagsData::Author},
    {&audiotag::Album, &TTagsData::AlbumTitle},  {&audiotag::Track, &TTagsData::TrackNumber},
    {&audiotag::Year, &TTagsData::Year},         {&audiotag::Genre, &TTagsData::Genre},
    {&audiotag::Copyright, &TTagsData::Copyright},
};

// A load that could not be done still gives the empty record, with its messages.
RowResult loadResult(RowResult loaded) {
  loaded.status = RowResult::Status::done;
  return loaded;
}

RowResult getwmatag(const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  TTagsData data;
  RowResult loaded = LoadWMATags(fileName, data);
  for (const MappedField& field : mappedFields) tag.*field.tag = data.*field.record;
  tag.Comment = utf16ToAnsi(data.Description);
  return loadResult(std::move(loaded));
}

RowResult wmaListEntry(const std::string& fileName, ListEntry& entry) {
  TTagsData data;
  RowResult loaded = LoadWMATags(fileName, data);
  audiotag tag;
  for (const MappedField& field : mappedFields) tag.*field.tag = data.*field.record;
  entry = listEntryOf(static_cast<double>(data.Duration), tag);
  return loadResult(std::move(loaded));
}

RowResult removeWmaTag(const std::string& path) { return SaveWMATags(path, TTagsData{}); }

// As the row's load and save: a file that is gone is a raised error, one whose header cannot be read
// holds no tag (its save then fails), a save that fails says so.
RowResult readWmaTag(const std::string& fileName, Tag& tag) {
  std::optional<Tag> read = readWmaWholeTag(fileName);
  // Looked for only when the read failed: a file that is there costs no look-up of its own.
  if (!read && !fileExists(fileName)) throw wmaMissingFile(fileName);
  tag = std::move(read).value_or(Tag{});
  return RowResult::done();
}

RowResult saveWmaEdit(const std::string& fileName, const TagEdit& edit) {
  return saveWmaTagEdit(fileName, edit) ? RowResult::done() : RowResult::failed({"Could not save Tags!"});
}

FormatRow makeWmaRow() {
  FormatRow row;
  row.readTag = getwmatag;
  row.listEntry = wmaListEntry;
  row.remove = removeWmaTag;
  return row;
}

}  // namespace

const RowDeclaration& wmarowDeclaration() {
  static const RowDeclaration declaration{
      .extensions = {".wma"},
      .settingsKey = "wma",
      .caption = "WMA",
      .place = 2,
      .make = makeWmaRow,
      .carriesPictures = true,
      .readWholeTag = readWmaTag,
      .saveTagEdit = saveWmaEdit,
      .audioRegion = asfAudioRegion,
      .storesKey = wmaStoresKey,
  };
  return declaration;
}
