/*
 * Builds each row's operations as closures, over one shared tag object for the APE and ID3v2
 * families and over plain function pointers for the others. Panel read and list entry take their
 * fields from the same reading, so both show the same values. A missing tag is no failure here:
 * the record comes back empty and the result is done, while removal passes on the format's yes or
 * no. The closures over a tag object share what its last read left, so a row's calls must not
 * overlap.
 */
#include "core/familyrows.h"

#include <memory>

#include "formats/ape/apetag.h"
#include "formats/ape/apewholetag.h"
#include "formats/ape/framedaudio.h"
#include "formats/id3v2/id3v2.h"

namespace {

// The eight fields of a tag object of either family, or the empty record when the file has no tag.
template <class TagObject>
void readFields(TagObject& object, const std::string& fileName, audiotag& tag) {
  // Cleared first because a file without a tag returns early, and the record would otherwise keep
  // the values of the file before it.
  cleartag(tag);
  object.ReadTag(fileName);
  // Answers for the ReadTag just made, as do the getters below, so the read has to come first.
  if (!object.Exists()) return;
  tag.Title = object.Title();
  tag.Artist = object.Artist();
  tag.Album = object.Album();
  tag.Track = trackText(object.Track());
  tag.Year = object.Year();
  tag.Genre = object.Genre();
  tag.Comment = object.Comment();
  tag.Copyright = object.Copyright();
}

template <class TagObject>
FormatRow makeTaggedRow(PlayTimeReader playTime) {
  // Shared by the three closures: std::function needs callables that can be copied, and copies of
  // the row go on using this one object until the last is gone.
  const auto object = std::make_shared<TagObject>();
  FormatRow row;
  row.readTag = [object](const std::string& fileName, audiotag& tag) {
    readFields(*object, fileName, tag);
    return RowResult::done();
  };
  row.listEntry = [object, playTime = std::move(playTime)](const std::string& fileName, ListEntry& entry) {
    const double duration = playTime(fileName);  // a file that cannot be read or holds no audio lasts 0 s
    audiotag tag;
    readFields(*object, fileName, tag);
    entry = listEntryOf(duration, tag);
    return RowResult::done();
  };
  row.remove = [object](const std::string& path) {
    return object->RemoveTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

}  // namespace

FormatRow makeApeTaggedRow(PlayTimeReader playTime) { return makeTaggedRow<TAPEtag>(std::move(playTime)); }
// Overwrites these five members whatever the caller put there; the extensions, caption, place and
// make stay the caller's.
RowDeclaration apeTaggedDeclaration(RowDeclaration declaration) {
  declaration.carriesPictures = true;
  declaration.readWholeTag = readByFormat<readApeWholeTag>;
  declaration.saveTagEdit = savedByFormat<saveApeTagEdit>;
  declaration.audioRegion = apeTaggedAudioRegion;
  declaration.storesKey = apeStoresKey;
  return declaration;
}

FormatRow makeId3v2TaggedRow(PlayTimeReader playTime) { return makeTaggedRow<TID3v2>(std::move(playTime)); }

FormatRow makeWholeTagRow(std::optional<Tag> (*readWholeTag)(const std::string&), PlayTimeReader playTime,
                          bool (*removeTag)(const std::string&)) {
  // A tag that cannot be read whole shows nothing.
  const auto fields = [readWholeTag](const std::string& fileName) {
    const std::optional<Tag> tag = readWholeTag(fileName);
    // An unreadable tag gives a fresh empty record, and assigning it whole leaves nothing of the
    // previous file behind.
    return tag ? panelFields(*tag) : audiotag{};
  };
  FormatRow row;
  row.readTag = [fields](const std::string& fileName, audiotag& tag) {
    tag = fields(fileName);
    return RowResult::done();
  };
  row.listEntry = [fields, playTime = std::move(playTime)](const std::string& fileName, ListEntry& entry) {
    const double duration = playTime(fileName);
    entry = listEntryOf(duration, fields(fileName));
    return RowResult::done();
  };
  row.remove = [removeTag](const std::string& path) {
    return removeTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

FormatRow makeOggCommentRow(OggCommentTag (*readTag)(const std::string&), bool (*removeTag)(const std::string&)) {
  FormatRow row;
  row.readTag = [readTag](const std::string& fileName, audiotag& tag) {
    tag = readTag(fileName).fields;
    return RowResult::done();
  };
  row.listEntry = [readTag](const std::string& fileName, ListEntry& entry) {
    // One read gives both duration and fields, so this row needs no PlayTimeReader.
    const OggCommentTag tag = readTag(fileName);
    entry = listEntryOf(tag.duration, tag.fields);
    return RowResult::done();
  };
  row.remove = [removeTag](const std::string& path) {
    return removeTag(path) ? RowResult::done() : RowResult::failed();
  };
  return row;
}

const std::vector<PanelFallback>& id3v2PanelFallbacks() {
  // Built on the first call, so a declaration that copies the list while being made itself finds
  // it filled.
  static const std::vector<PanelFallback> fallbacks = {
      {"TITLE", "GROUPING"}, {"ARTIST", "ORIGINALARTIST"}, {"ALBUM", "ORIGINALALBUM"}, {"COMMENT", "COMMENT:"}};
  return fallbacks;
}
