/*
 * Loads the attributes of a .wma file as a Tag of unified keys and applies a TagEdit to them.
 * Values pass through valueText on the way in and typedValue on the way out, so a numeric
 * attribute appears as text yet can keep its type when saved. A save refuses keys that cannot be
 * stored, locks the file, changes the pictures, then applies each key in turn and flushes at the
 * end. A failure on the way returns before that flush.
 */
#include "formats/asf/wmawholetag.h"

#include <algorithm>
#include <charconv>

#include "formats/asf/wmaattributes.h"
#include "formats/asf/wmakeys.h"
#include "formats/asf/wmapictures.h"
#include "formats/common/numberpair.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

// The size in bytes a value of the type must have; 0 marks a type that is not a number, which the
// callers test for.
std::size_t numberSize(WMT_ATTR_DATATYPE type) {
  switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL: return 4;
    case WMT_TYPE_QWORD: return 8;
    case WMT_TYPE_WORD: return 2;
    default: return 0;
  }
}

// The attribute's value as text when it is a value of a key: any string, and the numbers of the
// mapped names in decimal.
std::optional<std::string> valueText(const WmaAttribute& attribute) {
  if (attribute.type == WMT_TYPE_STRING) return wmaStringText(attribute.value);
  const std::size_t size = numberSize(attribute.type);
  // The size must match exactly. A DWORD of 7 in WM/TrackNumber gives "7", whereas one in Bitrate,
  // a name that is not mapped, gives nothing and so is neither shown nor changed as a key.
  if (size == 0 || attribute.value.size() != size || !isMappedWmaName(attribute.name)) return std::nullopt;
  const std::uint64_t number = littleEndian(attribute.value.data(), static_cast<int>(size));
  // A BOOL with any nonzero value reads as 1.
  return std::to_string(attribute.type == WMT_TYPE_BOOL ? (number != 0 ? 1 : 0) : number);
}

// The disc pair is tested first because it answers to two keys, which wmaFieldKey with its single
// result cannot express.
bool holdsKey(const WmaAttribute& attribute, std::string_view key) {
  if (isWmaDiscPair(attribute.name)) return key == discPairKeys.number || key == discPairKeys.total;
  return wmaFieldKey(attribute.name) == key;
}

// The value in the type: a number that fits it, else nothing.
std::optional<ByteBuffer> numberValue(WMT_ATTR_DATATYPE type, const std::string& text) {
  const std::size_t size = numberSize(type);
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // The whole text has to be digits: "3/12" stops at the slash and gives nothing, so it ends up
  // stored as a string.
  if (size == 0 || text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Shifting out the type's own bits leaves what does not fit: for a WORD, 65535 leaves 0 and
  // passes, 65536 leaves 1 and is refused. Eight bytes skip the test, since shifting a 64-bit
  // number by 64 is undefined.
  if (type == WMT_TYPE_BOOL ? number > 1 : size < 8 && number >> (8 * size) != 0) return std::nullopt;
  ByteBuffer value;
  appendLittleEndian(value, number, static_cast<int>(size));
  return value;
}

struct TypedValue {
  WMT_ATTR_DATATYPE type;
  ByteBuffer bytes;
};

// An attribute's type stays while the value fits it; a new track number is a DWORD when it is a number.
TypedValue typedValue(std::optional<WMT_ATTR_DATATYPE> held, std::string_view key, const std::string& text) {
  // A held WORD given "12" stays a WORD; given "3/12" it turns into a string. A new year is a
  // string even when it is a number, as the key matters just for new attributes.
  const WMT_ATTR_DATATYPE numeric = held ? *held : key == trackPairKeys.number ? WMT_TYPE_DWORD : WMT_TYPE_STRING;
  if (std::optional<ByteBuffer> number = numberValue(numeric, text)) return {numeric, std::move(*number)};
  return {WMT_TYPE_STRING, wmaStringValue(text)};
}

// The values the key's attributes get; for the disc number or total, the pair with the other part as
// the file holds it. Nothing when they do not fit.
std::optional<std::vector<std::string>> newValues(const std::vector<const WmaAttribute*>& holders, const std::string& key,
                                                  const std::vector<std::string>& values) {
  // Empty values are dropped, so a change with nothing else in it yields an empty list and deletes
  // the key's attributes.
  std::vector<std::string> given;
  std::copy_if(values.begin(), values.end(), std::back_inserter(given), [](const std::string& v) { return !v.empty(); });
  if (key != discPairKeys.number && key != discPairKeys.total) return given;
  // One attribute holds one pair, so a second disc number or total has nowhere to go.
  if (given.size() > 1) return std::nullopt;
  NumberPair pair;
  // The first holder supplies the other half: with "1/2" in the file, a disc number of 3 gives
  // "3/2". Without a holder, the other half is empty.
  if (!holders.empty()) pair = splitNumberPair(valueText(*holders.front()).value_or(""));
  *pairPart(pair, discPairKeys, key) = given.empty() ? std::string() : given.front();
  const std::string joined = joinNumberPair(pair);
  return joined.empty() ? std::vector<std::string>{} : std::vector<std::string>{joined};
}

bool applyChange(IWMHeaderInfo3& headerInfo, const std::string& key, const std::vector<std::string>& values) {
  // Listed afresh for each key, because deletes and adds for an earlier key may have moved the
  // indices. A change of the disc total also finds the number set just before it.
  const auto attributes = listWmaAttributes(headerInfo);
  if (!attributes) return false;
  // Points into the list above, which must live and stay unchanged until the end of the function.
  std::vector<const WmaAttribute*> holders;
  for (const WmaAttribute& attribute : *attributes)
    if (valueText(attribute) && holdsKey(attribute, key)) holders.push_back(&attribute);
  const std::optional<std::vector<std::string>> texts = newValues(holders, key, values);
  if (!texts) return false;
  // Attributes are reused in place as far as they go, which keeps their language. Three holders
  // and two texts mean two modified and one deleted; one holder and three texts mean one modified
  // and two added.
  const std::size_t kept = std::min(holders.size(), texts->size());
  for (std::size_t i = 0; i < kept; ++i) {
    const TypedValue value = typedValue(holders[i]->type, key, (*texts)[i]);
    if (headerInfo.ModifyAttribute(0, holders[i]->index, value.type, holders[i]->language, value.bytes.data(),
                                   static_cast<std::uint32_t>(value.bytes.size())) < 0)
      return false;
  }
  // Deleted from the back, so the indices in front stay valid.
  for (std::size_t i = holders.size(); i-- > kept;)
    if (headerInfo.DeleteAttribute(0, holders[i]->index) < 0) return false;
  // Further values take the name as the file spells it. Reading it after the deletes is fine,
  // since it comes from the copied list and not from the editor.
  const std::u16string name = holders.empty() ? wmaAttributeNameFor(key) : holders.front()->name;
  for (std::size_t i = kept; i < texts->size(); ++i) {
    const TypedValue value = typedValue(std::nullopt, key, (*texts)[i]);
    std::uint16_t added = 0;
    if (headerInfo.AddAttribute(0, name.c_str(), &added, value.type, 0, value.bytes.data(),
                                static_cast<std::uint32_t>(value.bytes.size())) < 0)
      return false;
  }
  return true;
}

}  // namespace

std::optional<Tag> readWmaWholeTag(const std::string& fileName) {
  const OpenWmaEditor editor = openWmaEditor(fileName);
  IWMHeaderInfo3* headerInfo = nullptr;
  if (!editor || editor->QueryHeaderInfo3(&headerInfo) < 0) return std::nullopt;
  const auto attributes = listWmaAttributes(*headerInfo);
  if (!attributes) return std::nullopt;
  Tag tag;
  for (const WmaAttribute& attribute : *attributes) {
    const std::optional<std::string> text = valueText(attribute);
    if (!text || text->empty()) continue;
    // Split into two fields, so "1/2" gives a disc number of 1 and a total of 2; an absent half
    // adds no field.
    if (isWmaDiscPair(attribute.name)) {
      const NumberPair pair = splitNumberPair(*text);
      if (!pair.number.empty()) tag.addValue(discPairKeys.number, pair.number);
      if (!pair.total.empty()) tag.addValue(discPairKeys.total, pair.total);
    } else {
      tag.addValue(wmaFieldKey(attribute.name), *text);
    }
  }
  tag.pictures = wmaPicturesOf(*attributes);
  return tag;
}

bool saveWmaTagEdit(const std::string& fileName, const TagEdit& edit) {
  // Checked before the file is touched, so one key that cannot be stored refuses the whole edit.
  if (!std::all_of(edit.changes.begin(), edit.changes.end(),
                   [](const TagField& change) { return wmaStoresKey(change.key); }))
    return false;
  // With nothing to write, success means that the file can be read as a .wma.
  if (edit.changesNothing()) return readWmaWholeTag(fileName).has_value();
  // Held from the read of the header to the flush, which joins it.
  const FileEditSession session(fileName);
  if (!session.isOpen()) return false;
  const OpenWmaEditor editor = openWmaEditor(fileName);
  IWMHeaderInfo3* headerInfo = nullptr;
  if (!editor || editor->QueryHeaderInfo3(&headerInfo) < 0) return false;
  // A full list of pictures takes precedence over the cover edit, which is then not looked at.
  const bool pictured = edit.pictures ? replaceWmaPictures(*headerInfo, *edit.pictures)
                                      : applyWmaPictureEdit(*headerInfo, edit.cover);
  if (!pictured) return false;
  // The key is unified first because applyChange compares it exactly.
  for (const TagField& change : edit.changes)
    if (!applyChange(*headerInfo, tagKey(change.key), change.values)) return false;
  return editor->Flush() >= 0;
}
