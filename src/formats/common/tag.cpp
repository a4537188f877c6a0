/*
 * Looks up and changes the tag's fields, a list searched from the front in which a new key goes to
 * the end. Keys are compared exactly, case included, so names should pass through tagKey first.
 */
#include "formats/common/tag.h"

#include <algorithm>

#include "formats/common/audiotag.h"
#include "platform/text.h"

namespace {

// A template so that const and changeable field lists share one search, each getting its own kind
// of iterator.
template <typename Fields>
auto fieldOf(Fields& fields, std::string_view key) {
  return std::find_if(fields.begin(), fields.end(), [&](const TagField& field) { return field.key == key; });
}

}  // namespace

const std::vector<std::string>& Tag::valuesOf(std::string_view key) const {
  // Static because a reference to it is returned and must outlive the call. A reference to real
  // values ends when its field is erased or the list reallocates.
  static const std::vector<std::string> none;
  const auto field = fieldOf(fields, key);
  return field == fields.end() ? none : field->values;
}

std::string Tag::firstValue(std::string_view key) const {
  const std::vector<std::string>& values = valuesOf(key);
  return values.empty() ? std::string() : values.front();
}

void Tag::addValue(std::string_view key, std::string value) {
  const auto field = fieldOf(fields, key);
  if (field != fields.end()) {
    field->values.push_back(std::move(value));
  } else {
    fields.push_back({std::string(key), {}});
    fields.back().values.push_back(std::move(value));  // moved, where a braced list would copy it
  }
}

void Tag::setValues(std::string_view key, std::vector<std::string> values) {
  const auto field = fieldOf(fields, key);
  // An empty list erases the field instead of leaving a key without values; for an absent key it
  // does nothing.
  if (values.empty()) {
    if (field != fields.end()) fields.erase(field);
  } else if (field != fields.end()) {
    field->values = std::move(values);
  } else {
    fields.push_back({std::string(key), std::move(values)});
  }
}

// A named key counts as a change even if its values equal the stored ones.
bool TagEdit::changesNothing() const {
  return changes.empty() && cover.action == PictureEdit::Action::Keep && !pictures;
}

std::string tagKey(std::string_view name) { return upperAscii(name); }

audiotag panelFields(const Tag& tag) {
  audiotag texts;
  for (std::size_t i = 0; i < AudiotagFieldKeys.size(); ++i)
    audiotagField(texts, i) = trimText(tag.firstValue(AudiotagFieldKeys[i]));
  return texts;
}
