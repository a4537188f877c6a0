/*
 * Translates between the panel's boxes or the Extended page and the keys of the whole tag. Nothing
 * is written here: the change functions return KeyChange lists for a later save, with an empty
 * text becoming an unset. The panel side asks the file's format row which boxes show something
 * else and which keys stand in for a box's own; the Extended side works from the field's index
 * alone, splitting and joining the disc number and its total.
 */
#include "core/panelview.h"

#include <algorithm>

#include "core/dispatch.h"
#include "platform/text.h"

namespace {

KeyChange changeTo(const char* key, const std::string& text) {
  return text.empty() ? KeyChange{KeyChange::Kind::unset, key, {}} : KeyChange{KeyChange::Kind::set, key, {text}};
}

constexpr std::size_t discField = 1;
constexpr const char* discTotalKey = "DISCTOTAL";

// The keys behind the fall-backs of the box's key, those named by a prefix as the file holds them.
std::vector<std::string> fallbackKeys(const RowDeclaration& row, std::string_view boxKey, const std::string& path,
                                      std::optional<Tag>& fileTag) {
  // fileTag is shared by the calls of one panelChanges run, so the file is read at most once, and
  // only when a prefix needs it. A failed read leaves an empty tag, which yields no keys and is
  // not tried again.
  std::vector<std::string> keys;
  for (const PanelFallback& fallback : row.panelFallbacks) {
    if (fallback.boxKey != boxKey) continue;
    // A shown key ending in ':' is a prefix matching several keys of the file; one without is a
    // key by itself.
    if (fallback.shownKey.back() != ':') {
      keys.push_back(fallback.shownKey);
      continue;
    }
    if (!fileTag && !readWholeTag(path, fileTag.emplace())) fileTag = Tag{};
    for (const TagField& field : fileTag->fields)
      if (field.key.rfind(fallback.shownKey, 0) == 0) keys.push_back(field.key);
  }
  return keys;
}

}  // namespace

std::vector<KeyChange> panelChanges(const std::string& path, const audiotag& panel, const EditedFields& edited) {
  const RowDeclaration* row = declarationFor(path);
  const std::size_t copyrightField = TagFieldCount - 1;
  const std::size_t trackField = 3;
  std::optional<Tag> fileTag;
  std::vector<KeyChange> changes;
  for (std::size_t field = 0; field < TagFieldCount; ++field) {
    if (!edited[field] || (field == copyrightField && row && row->copyrightBoxShowsOther)) continue;
    std::string text = trimText(audiotagField(panel, field));
    if (field == trackField) text = trackText(static_cast<std::uint32_t>(std::max(0, trackNumberFromEdit(text))));
    changes.push_back(changeTo(AudiotagFieldKeys[field], text));
    // Unsetting the box's key alone would let a fall-back show up in the emptied box. In an .ogg
    // file, clearing Comment unsets COMMENT and DESCRIPTION.
    if (text.empty() && row)
      for (std::string& key : fallbackKeys(*row, AudiotagFieldKeys[field], path, fileTag))
        changes.push_back({KeyChange::Kind::unset, std::move(key), {}});
  }
  return changes;
}

std::optional<ExtendedTag> readExtendedFields(const std::string& path) {
  Tag tag;
  if (!readWholeTag(path, tag)) return std::nullopt;
  ExtendedTag fields;
  for (std::size_t i = 0; i < ExtendedFieldKeys.size(); ++i) extendedField(fields, i) = tag.firstValue(ExtendedFieldKeys[i]);
  if (const std::string total = tag.firstValue(discTotalKey); !total.empty()) fields.Disc += "/" + total;
  return fields;
}

std::vector<KeyChange> extendedFieldChanges(std::size_t field, const std::string& text) {
  const std::string trimmed = trimText(text);
  if (field != discField) return {changeTo(ExtendedFieldKeys[field], trimmed)};
  // "1 / 2" gives "1" and "2"; "3" has no slash, so DISCTOTAL is unset; "/2" unsets DISCNUMBER and
  // keeps the total.
  const std::size_t slash = trimmed.find('/');
  const std::string total = slash == std::string::npos ? std::string() : trimText(trimmed.substr(slash + 1));
  return {changeTo(ExtendedFieldKeys[field], trimText(trimmed.substr(0, slash))), changeTo(discTotalKey, total)};
}

std::vector<KeyChange> extendedChanges(const ExtendedTag& shown, const ExtendedTag& typed) {
  std::vector<KeyChange> changes;
  for (std::size_t i = 0; i < ExtendedFieldKeys.size(); ++i)
    if (extendedField(shown, i) != extendedField(typed, i))
      for (KeyChange& change : extendedFieldChanges(i, extendedField(typed, i))) changes.push_back(std::move(change));
  return changes;
}
