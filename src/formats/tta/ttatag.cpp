#include "formats/tta/ttatag.h"

#include "formats/ape/apewholetag.h"
#include "formats/ape/framedaudio.h"
#include "formats/common/pictureedit.h"
#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v1.h"
#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2wholetag.h"
#include "platform/fileeditsession.h"
#include "platform/inputfile.h"
#include "platform/replacementfile.h"

namespace {

bool isEmpty(const Tag& tag) { return tag.fields.empty() && tag.pictures.empty(); }

Tag id3v1WholeTag(const TID3v1& id3v1) {
  Tag tag;
  const auto add = [&tag](const char* key, const std::string& value) {
    if (!value.empty()) tag.addValue(key, value);
  };
  add("TITLE", id3v1.Title());
  add("ARTIST", id3v1.Artist());
  add("ALBUM", id3v1.Album());
  add("DATE", id3v1.Year());
  add("COMMENT", id3v1.Comment());
  add("TRACKNUMBER", id3v1.Track() > 0 ? std::to_string(id3v1.Track()) : std::string());
  add("GENRE", genreName(id3v1.GenreIndex()));
  return tag;
}

// The tag the file shows at its end: the APE tag, else the ID3v1 tag; empty when it has neither.
std::optional<Tag> endWholeTag(const std::string& fileName) {
  std::optional<Tag> ape = readApeWholeTag(fileName);
  if (!ape || !isEmpty(*ape)) return ape;
  TID3v1 id3v1;
  if (!id3v1.ReadTag(fileName)) return std::nullopt;
  return id3v1.Exists() ? id3v1WholeTag(id3v1) : Tag{};
}

// What the file shows once the edit is made.
Tag editedTag(const Tag& shown, const TagEdit& edit) {
  Tag edited = shown;
  for (const TagField& change : edit.changes) edited.setValues(change.key, change.values);
  edited.pictures = edit.pictures ? *edit.pictures : picturesAfter(edit.cover, shown.pictures);
  return edited;
}

// The edit that writes what the end tag shows, changed by the edit, into a new ID3v2 tag.
TagEdit carriedInto(const Tag& edited) { return {.changes = edited.fields, .cover = {}, .pictures = edited.pictures}; }

}  // namespace

std::optional<Tag> readTtaWholeTag(const std::string& fileName) {
  std::optional<Tag> id3v2 = readId3v2WholeTag(fileName);
  if (!id3v2 || !isEmpty(*id3v2)) return id3v2;
  return endWholeTag(fileName);
}

bool saveTtaTagEdit(const std::string& fileName, const TagEdit& edit) {
  const std::optional<Tag> shown = readTtaWholeTag(fileName);
  if (!shown) return false;
  if (edit.changesNothing()) return true;
  const std::optional<Tag> id3v2 = readId3v2WholeTag(fileName);
  if (!id3v2) return false;
  const Tag edited = editedTag(*shown, edit);
  // An emptied ID3v2 tag would let the end tags show through again: nothing left means no tag at all.
  if (isEmpty(edited)) return removeTtaTag(fileName);
  if (!isEmpty(*id3v2) || isEmpty(*shown)) return saveId3v2TagEdit(fileName, edit);
  // One write: a failure leaves the file as it was, never with half of what it showed.
  return saveId3v2TagEdit(fileName, carriedInto(edited));
}

bool removeTtaTag(const std::string& fileName) {
  const FileEditSession edit(fileName);
  InputFile source;
  if (!edit.isOpen() || !source.open(edit.path())) return false;
  const std::optional<AudioRegion> audio = id3v2TaggedAudioRegion(source);
  if (!audio) return false;
  if (audio->size() == 1 && audio->front() == ByteRange{0, source.size()}) return true;
  // The tags at both ends go in one rewrite, so that a failure leaves them all.
  ReplacementFile replacement(edit);
  if (!replacement.create()) return false;
  for (const ByteRange& range : *audio)
    if (!replacement.copyFrom(source, range.position, range.length)) return false;
  return replacement.commit();
}
