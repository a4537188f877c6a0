#include "formats/ogg/vorbiswholetag.h"

#include <algorithm>

#include "formats/flac/pictureblocks.h"
#include "formats/ogg/vorbiskeys.h"
#include "platform/text.h"

namespace {

struct CountParts {
  std::string number;
  std::optional<std::string> total;  // when the text holds a "/"
};

CountParts countParts(std::string_view text) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) return {std::string(text), std::nullopt};
  return {trimText(text.substr(0, slash)), trimText(text.substr(slash + 1))};
}

bool anyCommentOf(const VorbisComments& comments, std::string_view key) {
  return std::any_of(comments.comments.begin(), comments.comments.end(),
                     [&](const std::string& comment) { return vorbisFieldKey(comment) == key; });
}

// The file keeps the pair's total behind its number: no comment of the total's own, and a number
// with a "/".
bool totalBehindNumber(const VorbisComments& comments, const VorbisCountPair& pair) {
  if (anyCommentOf(comments, pair.total)) return false;
  return std::any_of(comments.comments.begin(), comments.comments.end(), [&](const std::string& comment) {
    return vorbisFieldKey(comment) == pair.number && vorbisCommentValue(comment).find('/') != std::string_view::npos;
  });
}

void splitCount(Tag& tag, const VorbisCountPair& pair) {
  const auto number = std::find_if(tag.fields.begin(), tag.fields.end(),
                                   [&](const TagField& field) { return field.key == pair.number; });
  if (number == tag.fields.end()) return;
  std::optional<std::string> total;
  for (std::string& value : number->values) {
    CountParts parts = countParts(value);
    value = std::move(parts.number);
    if (!total && parts.total && !parts.total->empty()) total = std::move(parts.total);
  }
  if (total && tag.valuesOf(pair.total).empty()) tag.fields.insert(number + 1, TagField{std::string(pair.total), {*total}});
}

const TagField* changeOf(const std::vector<TagField>& changes, std::string_view key) {
  const auto change =
      std::find_if(changes.begin(), changes.end(), [&](const TagField& field) { return vorbisCommentKey(field.key) == key; });
  return change == changes.end() ? nullptr : &*change;
}

// The values as written: valid UTF-8, an empty one none.
std::vector<std::string> writtenValues(const std::vector<std::string>& values) {
  std::vector<std::string> written;
  for (const std::string& value : values)
    if (!value.empty()) written.push_back(utf16ToAnsi(ansiToUtf16(value)));
  return written;
}

// Writes the pair's number and total together the way the file holds them, "5/10" in the number's
// place; false when the file does not hold them so, or the total has several values.
bool writeTotalBehindNumber(VorbisComments& comments, const VorbisCountPair& pair, const TagField* numberChange,
                            const TagField* totalChange) {
  if (!totalBehindNumber(comments, pair)) return false;
  const Tag current = vorbisCommentsTag(comments);
  const std::vector<std::string> numbers = numberChange ? writtenValues(numberChange->values) : current.valuesOf(pair.number);
  const std::vector<std::string> totals = totalChange ? writtenValues(totalChange->values) : current.valuesOf(pair.total);
  if (totals.size() > 1) return false;
  if (numbers.empty()) {
    // The number goes; a total the file keeps takes its place under a name of its own.
    replaceVorbisComments(comments, pair.number, totals, pair.total);
    return true;
  }
  std::vector<std::string> values = numbers;
  // A number typed with a total of its own keeps that one.
  if (!totals.empty() && values.front().find('/') == std::string::npos) values.front() += "/" + totals.front();
  replaceVorbisComments(comments, pair.number, values);
  return true;
}

}  // namespace

Tag vorbisCommentsTag(const VorbisComments& comments) {
  Tag tag;
  for (const std::string& comment : comments.comments)
    if (const std::optional<std::string> key = vorbisFieldKey(comment))
      tag.addValue(*key, eightBitToAnsi(vorbisCommentValue(comment)));
  for (const VorbisCountPair& pair : VorbisCountPairs) splitCount(tag, pair);
  return tag;
}

void applyVorbisFieldChanges(VorbisComments& comments, const std::vector<TagField>& changes) {
  std::vector<std::string> done;
  for (const VorbisCountPair& pair : VorbisCountPairs) {
    const TagField* number = changeOf(changes, pair.number);
    const TagField* total = changeOf(changes, pair.total);
    if ((number || total) && writeTotalBehindNumber(comments, pair, number, total)) {
      done.emplace_back(pair.number);
      done.emplace_back(pair.total);
    }
  }
  for (const TagField& change : changes) {
    // Another spelling of a key ("ALBUM ARTIST") edits the comments of the one it comes under.
    const std::string key = vorbisCommentKey(change.key);
    if (std::find(done.begin(), done.end(), key) == done.end())
      replaceVorbisComments(comments, key, writtenValues(change.values));
  }
}

Tag vorbisCommentsWholeTag(const VorbisComments& comments) {
  Tag tag = vorbisCommentsTag(comments);
  tag.pictures = vorbisCommentPictures(comments);
  return tag;
}

void applyVorbisTagEdit(VorbisComments& comments, const TagEdit& edit) {
  applyVorbisFieldChanges(comments, edit.changes);
  if (!edit.pictures) {
    applyPictureEdit(comments, edit.cover);
    return;
  }
  // Pictures given as the file holds them leave their comments as they are.
  if (*edit.pictures != vorbisCommentPictures(comments)) setVorbisCommentPictures(comments, *edit.pictures);
}

bool vorbisCommentsTake(const TagEdit& edit) {
  if (!std::all_of(edit.changes.begin(), edit.changes.end(),
                   [](const TagField& change) { return vorbisStoresKey(change.key); }))
    return false;
  if (!edit.pictures) return flacPictureEditFits(edit.cover);
  return std::all_of(edit.pictures->begin(), edit.pictures->end(), flacPictureFits);
}
