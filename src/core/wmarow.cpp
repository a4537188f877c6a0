// The ".wma" row: every operation works on a fresh record of the file's attributes.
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

// A load that could not be done still gives the empty record; only a failed save fails the row.
RowResult loadResult(WmaOutcome outcome) { return {RowResult::Status::done, std::move(outcome.messages), false}; }
RowResult saveResult(WmaOutcome outcome) {
  return {outcome ? RowResult::Status::done : RowResult::Status::failed, std::move(outcome.messages), false};
}

RowResult getwmatag(const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  TTagsData data;
  const WmaOutcome loaded = LoadWMATags(fileName, data);
  for (const MappedField& field : mappedFields) tag.*field.tag = data.*field.record;
  tag.Comment = utf16ToAnsi(data.Description);
  return loadResult(loaded);
}

RowResult wmaListEntry(const std::string& fileName, ListEntry& entry) {
  TTagsData data;
  const WmaOutcome loaded = LoadWMATags(fileName, data);
  audiotag tag;
  for (const MappedField& field : mappedFields) tag.*field.tag = data.*field.record;
  entry = listEntryOf(static_cast<double>(data.Duration), tag);
  return loadResult(loaded);
}

RowResult saveWmaTag(const std::string& path, const audiotag& texts) {
  // The file's record first, and only the fields that then differ are written: the attributes the
  // panel does not show, and those behind boxes left as they were, stay in the file untouched.
  TTagsData data;
  WmaOutcome loaded = LoadWMATags(path, data);
  for (const MappedField& field : mappedFields) data.*field.record = texts.*field.tag;
  data.Description = ansiToUtf16(texts.Comment);
  RowResult result = saveResult(SaveWMATags(path, data, WmaFields::Changed));
  loaded.messages.insert(loaded.messages.end(), result.messages.begin(), result.messages.end());
  result.messages = std::move(loaded.messages);
  return result;
}

RowResult removeWmaTag(const std::string& path) { return saveResult(SaveWMATags(path, TTagsData{})); }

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
  row.save = saveWmaTag;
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
      .readCover = readWmaFrontCover,
      .readWholeTag = readWmaTag,
      .saveTagEdit = saveWmaEdit,
      .storesKey = wmaStoresKey,
  };
  return declaration;
}
