// The ".wma" row: every operation works on a fresh record of the file's attributes.
#include "formats/wmareader.h"
#include "platform/text.h"
#include "workbench/formatrows.h"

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

void getwmatag(const std::string& fileName, audiotag& tag) {
  cleartag(tag);
  TTagsData data;
  LoadWMATags(fileName, data);
  for (const MappedField& field : mappedFields) tag.*field.tag = data.*field.record;
  tag.Comment = utf16ToAnsi(data.Description);
}

ListEntry wmaListEntry(const std::string& fileName) {
  TTagsData data;
  LoadWMATags(fileName, data);
  return {static_cast<double>(data.Duration), data.Title, data.Author};
}

bool saveWmaTag(const std::string& path, const audiotag& texts) {
  // The file's record first, and only the fields that then differ are written: the attributes the
  // panel does not show, and those behind boxes left as they were, stay in the file untouched.
  TTagsData data;
  LoadWMATags(path, data);
  for (const MappedField& field : mappedFields) data.*field.record = texts.*field.tag;
  data.Description = ansiToUtf16(texts.Comment);
  return SaveWMATags(path, data, WmaFields::Changed);
}

void removeWmaTag(const std::string& path) { SaveWMATags(path, TTagsData{}); }

}  // namespace

FormatRow makeWmaRow() {
  FormatRow row;
  row.extension = ".wma";
  row.enabled = &config::wma;
  row.readTag = getwmatag;
  row.listEntry = wmaListEntry;
  row.save = saveWmaTag;
  row.remove = removeWmaTag;
  return row;
}
