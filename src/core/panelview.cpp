#include "core/panelview.h"

#include <algorithm>

#include "core/dispatch.h"
#include "platform/text.h"

namespace {

KeyChange changeTo(const char* key, const std::string& text) {
  return text.empty() ? KeyChange{KeyChange::Kind::unset, key, {}} : KeyChange{KeyChange::Kind::set, key, {text}};
}

}  // namespace

std::vector<KeyChange> panelChanges(const std::string& path, const audiotag& panel, const EditedFields& edited) {
  const RowDeclaration* row = declarationFor(path);
  const std::size_t copyrightField = TagFieldCount - 1;
  const std::size_t trackField = 3;
  std::vector<KeyChange> changes;
  for (std::size_t field = 0; field < TagFieldCount; ++field) {
    if (!edited[field] || (field == copyrightField && row && row->copyrightBoxShowsOther)) continue;
    std::string text = trimText(audiotagField(panel, field));
    if (field == trackField) text = trackText(static_cast<std::uint32_t>(std::max(0, trackNumberFromEdit(text))));
    changes.push_back(changeTo(AudiotagFieldKeys[field], text));
  }
  return changes;
}

std::optional<ExtendedTag> readExtendedFields(const std::string& path) {
  Tag tag;
  if (!readWholeTag(path, tag)) return std::nullopt;
  ExtendedTag fields;
  for (std::size_t i = 0; i < ExtendedFieldKeys.size(); ++i) extendedField(fields, i) = tag.firstValue(ExtendedFieldKeys[i]);
  return fields;
}

std::vector<KeyChange> extendedChanges(const ExtendedTag& shown, const ExtendedTag& typed) {
  std::vector<KeyChange> changes;
  for (std::size_t i = 0; i < ExtendedFieldKeys.size(); ++i)
    if (extendedField(shown, i) != extendedField(typed, i))
      changes.push_back(changeTo(ExtendedFieldKeys[i], trimText(extendedField(typed, i))));
  return changes;
}
