#include "formats/ape/apewholetag.h"

#include <algorithm>

#include "formats/ape/apekeys.h"
#include "formats/ape/apepictures.h"
#include "formats/ape/apetag.h"
#include "platform/text.h"

namespace {

// The values of a text item: zero bytes separate them, and an empty one (as behind the zero byte
// some writers end a value with) is none.
std::vector<std::string> textValues(const ApeItem& item, std::uint32_t version) {
  std::vector<std::string> values;
  std::size_t start = 0;
  while (start < item.value.size()) {
    const std::size_t end = std::min(item.value.find('\0', start), item.value.size());
    const std::string_view piece = std::string_view(item.value).substr(start, end - start);
    if (!piece.empty()) values.push_back(version > 1000 ? utf8PrefixToAnsi(piece) : eightBitToAnsi(piece));
    start = end + 1;
  }
  return values;
}

std::string joinedValues(const std::vector<std::string>& values) {
  std::string joined;
  for (const std::string& value : values) {
    if (value.empty()) continue;
    if (!joined.empty()) joined += '\0';
    joined += value;
  }
  return joined;
}

bool holdsKey(const ApeItem& item, std::string_view key) {
  if (const std::optional<NumberPairKeys> pair = apeNumberPairOf(item.key))
    return key == pair->number || key == pair->total;
  return apeFieldKey(item.key) == key;
}

// The value the key's item gets: the values, or for a number or a total, the pair it belongs to with
// the other part as the item holds it. Nothing when the values do not fit the item.
std::optional<std::string> newValue(const ApeItem* pairItem, std::uint32_t version, const std::string& key,
                                    const std::vector<std::string>& values) {
  const std::optional<NumberPairKeys> pairKeys = apeNumberPairOf(apeItemKeyFor(key));
  if (!pairKeys) return joinedValues(values);
  if (values.size() > 1) return std::nullopt;
  NumberPair pair;
  if (pairItem != nullptr) {
    const std::vector<std::string> held = textValues(*pairItem, version);
    if (!held.empty()) pair = splitNumberPair(held.front());
  }
  *pairPart(pair, *pairKeys, key) = values.empty() ? std::string() : values.front();
  return joinNumberPair(pair);
}

// Gives the key its values in the first text item that holds it and drops the others; a new item goes
// behind the rest.
bool applyChange(std::vector<ApeItem>& items, std::uint32_t version, const std::string& key,
                 const std::vector<std::string>& values) {
  // An item of the key that is no text cannot be replaced by text: the tag holds each key once.
  if (std::any_of(items.begin(), items.end(), [&](const ApeItem& item) { return !item.isText() && holdsKey(item, key); }))
    return false;
  const auto holds = [&](const ApeItem& item) { return item.isText() && holdsKey(item, key); };
  // A number or a total goes into its pair's item; an item of the key's own name ("TRACKTOTAL") goes.
  const bool paired = apeNumberPairOf(apeItemKeyFor(key)).has_value();
  const auto target = std::find_if(items.begin(), items.end(), [&](const ApeItem& item) {
    return holds(item) && apeNumberPairOf(item.key).has_value() == paired;
  });
  const std::optional<std::string> value =
      newValue(paired && target != items.end() ? &*target : nullptr, version, key, values);
  if (!value) return false;
  std::vector<ApeItem> kept;
  for (auto item = items.begin(); item != items.end(); ++item) {
    if (item == target && !value->empty()) {
      kept.push_back(*item);
      kept.back().value = *value;
    } else if (!holds(*item)) {
      kept.push_back(std::move(*item));
    }
  }
  if (target == items.end() && !value->empty()) kept.push_back({0, apeItemKeyFor(key), *value});
  items = std::move(kept);
  return true;
}

}  // namespace

std::optional<Tag> readApeWholeTag(const std::string& fileName) {
  const std::optional<ApeTagItems> tagItems = TAPEtag::ReadItems(fileName);
  if (!tagItems) return std::nullopt;
  const std::optional<std::vector<ApeItem>> items = parseApeItems(tagItems->bytes, tagItems->count);
  if (!items) return std::nullopt;
  Tag tag;
  for (const ApeItem& item : *items) {
    if (!item.isText() || item.key.empty()) continue;
    const std::vector<std::string> values = textValues(item, tagItems->version);
    if (const std::optional<NumberPairKeys> pairKeys = apeNumberPairOf(item.key)) {
      if (values.empty()) continue;
      const NumberPair pair = splitNumberPair(values.front());
      if (!pair.number.empty()) tag.addValue(pairKeys->number, pair.number);
      if (!pair.total.empty()) tag.addValue(pairKeys->total, pair.total);
    } else {
      for (const std::string& value : values) tag.addValue(apeFieldKey(item.key), value);
    }
  }
  tag.pictures = readApePictures(tagItems->bytes, tagItems->count);
  return tag;
}

bool saveApeTagEdit(const std::string& fileName, const TagEdit& edit) {
  if (!std::all_of(edit.changes.begin(), edit.changes.end(),
                   [](const TagField& change) { return apeStoresKey(change.key); }))
    return false;
  // Nothing to write: the tag stays as it is, whatever its version or an ID3v1 tag behind it.
  if (edit.changesNothing()) return readApeWholeTag(fileName).has_value();
  return TAPEtag::RewriteItems(fileName, [&](ApeTagItems& tagItems) {
    std::optional<std::vector<ApeItem>> items = parseApeItems(tagItems.bytes, tagItems.count);
    if (!items) return false;
    for (const TagField& change : edit.changes)
      if (!applyChange(*items, tagItems.version, tagKey(change.key), change.values)) return false;
    tagItems.bytes = apeItemsBytes(*items);
    tagItems.count = static_cast<std::uint32_t>(items->size());
    if (edit.pictures) return replaceApePictures(tagItems.bytes, tagItems.count, *edit.pictures);
    applyApePictureEdit(tagItems.bytes, tagItems.count, edit.cover);
    return true;
  });
}

bool apeStoresKey(std::string_view key) { return !key.empty() && isApeItemKey(apeItemKeyFor(tagKey(key))); }
