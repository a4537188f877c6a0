#include "formats/mp4/mp4items.h"

#include <algorithm>
#include <map>
#include <set>

#include "formats/common/imageheader.h"
#include "formats/common/pictureedit.h"
#include "formats/id3v2/genres.h"
#include "formats/mp4/mp4keys.h"
#include "platform/text.h"

namespace {

constexpr std::string_view coverItem = "covr";
constexpr std::string_view freeformItem = "----";
constexpr std::string_view genreTextItem = "\xA9gen";
constexpr std::string_view newFreeformMean = "com.apple.iTunes";
// Type field and locale in front of a data atom's value.
constexpr std::size_t dataPrefixSize = 8;
// Version and flags in front of the text of a freeform item's "mean" and "name".
constexpr std::size_t fullAtomPrefixSize = 4;

void append(ByteBuffer& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

ByteSpan atomBytes(ByteSpan bytes, const Mp4Atom& atom) {
  return bytes.subspan(static_cast<std::size_t>(atom.start), static_cast<std::size_t>(atom.size));
}

ByteBuffer dataAtom(std::uint32_t type, ByteSpan value) {
  ByteBuffer body;
  appendBigEndian32(body, type);
  appendBigEndian32(body, 0);
  append(body, value);
  return mp4Atom("data", body);
}

std::string textValue(ByteSpan value) { return utf8PrefixToAnsi(textOf(value)); }

// The text of a freeform item's child ("mean" or "name"); none when the item has no such child.
std::optional<std::string> freeformPart(ByteSpan bytes, const Mp4Atom& item, std::string_view type) {
  const Mp4Children children = childAtoms(bytes, item.bodyStart(), item.end());
  const Mp4Atom* part = children.find(type);
  if (!part || part->size - part->headerSize < static_cast<std::int64_t>(fullAtomPrefixSize)) return std::nullopt;
  const auto from = static_cast<std::size_t>(part->bodyStart()) + fullAtomPrefixSize;
  return textValue(bytes.subspan(from, static_cast<std::size_t>(part->end()) - from));
}

// The values of data atoms that are all UTF-8 text; none when one is not, or there is none.
std::optional<std::vector<std::string>> utf8Values(const std::vector<Mp4Data>& data) {
  if (data.empty()) return std::nullopt;
  std::vector<std::string> values;
  for (const Mp4Data& one : data) {
    if (one.type != Mp4Utf8) return std::nullopt;
    values.push_back(textValue(one.value));
  }
  return values;
}

// A plain number of 1, 2, 4 or 8 bytes, as integer items hold it; none for anything else.
std::optional<std::uint64_t> integerValue(const Mp4Data& data) {
  const bool integerType = data.type == Mp4Implicit || data.type == Mp4SignedInteger || data.type == Mp4UnsignedInteger;
  const std::size_t size = data.value.size();
  if (!integerType || (size != 1 && size != 2 && size != 4 && size != 8)) return std::nullopt;
  return bigEndian(data.value.data(), static_cast<int>(size));
}

// The fields an item holds; none for an item that holds no text of ours.
std::vector<TagField> itemFields(ByteSpan bytes, const Mp4Atom& item) {
  if (item.is(coverItem)) return {};
  const std::vector<Mp4Data> data = itemData(bytes, item);
  if (item.is(freeformItem)) {
    const std::optional<std::string> name = freeformPart(bytes, item, "name");
    const auto values = utf8Values(data);
    if (!name || !values) return {};
    return {{freeformKey(*name), *values}};
  }
  const Mp4NativeItem* native = nativeItemOfAtom(item.type);
  if (!native) {
    // An atom of no tagger we know that holds text is a field under its own name.
    const auto values = utf8Values(data);
    if (!values) return {};
    return {{tagKey(latin1ToAnsi(item.type)), *values}};
  }
  if (data.empty()) return {};
  const Mp4Data& first = data.front();
  const std::string key(native->key);
  switch (native->kind) {
  case Mp4ItemKind::text: {
    std::vector<std::string> values;
    for (const Mp4Data& one : data)
      if (one.type == Mp4Utf8 || one.type == Mp4Implicit) values.push_back(textValue(one.value));
    if (values.empty()) return {};
    return {{key, values}};
  }
  case Mp4ItemKind::pair: {
    std::vector<TagField> fields;
    const std::uint16_t number = first.value.size() >= 4 ? bigEndian16(first.value.data() + 2) : 0;
    const std::uint16_t total = first.value.size() >= 6 ? bigEndian16(first.value.data() + 4) : 0;
    if (number > 0) fields.push_back({key, {std::to_string(number)}});
    if (total > 0) fields.push_back({std::string(native->totalKey), {std::to_string(total)}});
    return fields;
  }
  case Mp4ItemKind::integer16:
  case Mp4ItemKind::integer8: {
    const std::optional<std::uint64_t> number = integerValue(first);
    if (!number) return {};
    return {{key, {std::to_string(*number)}}};
  }
  case Mp4ItemKind::genreCode: {
    const std::string genre = first.value.size() >= 2 ? genreName(bigEndian16(first.value.data()) - 1) : std::string();
    if (genre.empty()) return {};
    return {{key, {genre}}};
  }
  }
  return {};
}

Picture coverPicture(const Mp4Data& data) {
  Picture picture;
  if (data.type == Mp4Jpeg) picture.mimeType = "image/jpeg";
  if (data.type == Mp4Png) picture.mimeType = "image/png";
  if (data.type == Mp4Gif) picture.mimeType = "image/gif";
  if (data.type == Mp4Bmp) picture.mimeType = "image/bmp";
  picture.data.assign(data.value.begin(), data.value.end());
  completeFromImageHeader(picture);
  return picture;
}

std::uint32_t coverDataType(const Picture& picture) {
  if (picture.mimeType == "image/jpeg") return Mp4Jpeg;
  if (picture.mimeType == "image/png") return Mp4Png;
  if (picture.mimeType == "image/gif") return Mp4Gif;
  if (picture.mimeType == "image/bmp") return Mp4Bmp;
  return Mp4Implicit;
}

// A "covr" item of the pictures; empty when there is none.
ByteBuffer coverOf(const std::vector<Picture>& pictures) {
  ByteBuffer body;
  for (const Picture& picture : pictures) append(body, dataAtom(coverDataType(picture), picture.data));
  return body.empty() ? ByteBuffer{} : mp4Atom(coverItem, body);
}

// The "covr" item with the panel's edit applied; empty when no picture is left.
ByteBuffer editedCover(ByteSpan bytes, const Mp4Atom* cover, const PictureEdit& edit) {
  const std::vector<Mp4Data> pictures = cover ? itemData(bytes, *cover) : std::vector<Mp4Data>{};
  // MP4 marks no types: the first picture is the cover.
  std::vector<std::uint8_t> types(pictures.size(), PictureOther);
  if (!types.empty()) types.front() = PictureFrontCover;
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  ByteBuffer body;
  if (edit.action == PictureEdit::Action::SetFront)
    append(body, dataAtom(coverDataType(edit.picture), edit.picture.data));
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (!removed[i]) append(body, dataAtom(pictures[i].type, pictures[i].value));
  return body.empty() ? ByteBuffer{} : mp4Atom(coverItem, body);
}

// Items of one group are replaced together: the native atom of a key (a number and its total share
// "trkn" or "disk"; "gnre" goes with the genre text), else the key itself.
std::string groupOfKey(std::string_view key) {
  const Mp4NativeItem* native = nativeItemOfKey(key);
  return native ? std::string(native->atom) : std::string(key);
}

// The group of an item; none for one that holds no field (kept by every save). A known atom belongs
// to its key's group whatever it holds: a pair's item stands for both numbers even when one is 0.
std::optional<std::string> groupOfItem(ByteSpan bytes, const Mp4Atom& item) {
  if (const Mp4NativeItem* native = nativeItemOfAtom(item.type)) return groupOfKey(native->key);
  const std::vector<TagField> fields = itemFields(bytes, item);
  if (fields.empty()) return std::nullopt;
  return groupOfKey(fields.front().key);
}

// A whole number that fits the bits of a number item; none for any other text.
std::optional<std::uint16_t> storedNumber(const std::string& value, std::uint32_t largest) {
  const std::string text = trimText(value);
  if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const auto number = static_cast<std::uint32_t>(std::stoul(text));
  if (number > largest) return std::nullopt;
  return static_cast<std::uint16_t>(number);
}

ByteBuffer textDataAtoms(const std::vector<std::string>& values) {
  ByteBuffer atoms;
  for (const std::string& value : values) append(atoms, dataAtom(Mp4Utf8, bytesOf(utf16ToAnsi(ansiToUtf16(value)))));
  return atoms;
}

// The edit's changes in its order, keys in their stored form, the last change of a key winning and
// empty values dropped (none left removes the key).
Tag changedFields(const TagEdit& edit) {
  Tag changes;
  for (const TagField& change : edit.changes) {
    std::vector<std::string> values;
    for (const std::string& value : change.values)
      if (!value.empty()) values.push_back(value);
    const std::string key = tagKey(change.key);
    changes.setValues(key, {});
    changes.fields.push_back({key, std::move(values)});
  }
  return changes;
}

class IlstEdit {
public:
  IlstEdit(ByteSpan bytes, const std::vector<Mp4Atom>& items, const TagEdit& edit)
      : bytes_(bytes), items_(items), edit_(edit), changes_(changedFields(edit)), read_(readIlstTag(bytes, items)) {}

  std::optional<ByteBuffer> body() {
    std::vector<std::string> groups;
    for (const TagField& change : changes_.fields) {
      const std::string& key = change.key;
      const std::string group = groupOfKey(key);
      if (newItems_.count(group)) continue;
      std::optional<ByteBuffer> item = newItem(key);
      if (!item) return std::nullopt;
      newItems_[group] = std::move(*item);
      groups.push_back(group);
    }
    ByteBuffer out;
    bool coverDone = false;
    for (const Mp4Atom& item : items_) {
      if (item.is(coverItem) && edit_.pictures) {
        if (!coverDone) append(out, coverOf(*edit_.pictures));
      } else if (item.is(coverItem) && edit_.cover.action != PictureEdit::Action::Keep && !coverDone) {
        // A second "covr" item is kept as it is; the panel's edit applies to the first.
        append(out, editedCover(bytes_, &item, edit_.cover));
      } else if (const auto group = groupOfItem(bytes_, item); group && newItems_.count(*group)) {
        appendNewItem(out, *group);
      } else {
        append(out, atomBytes(bytes_, item));
      }
      coverDone = coverDone || item.is(coverItem);
    }
    for (const std::string& group : groups) appendNewItem(out, group);
    if (!coverDone && edit_.pictures) append(out, coverOf(*edit_.pictures));
    if (!coverDone && !edit_.pictures && edit_.cover.action == PictureEdit::Action::SetFront)
      append(out, editedCover(bytes_, nullptr, edit_.cover));
    return out;
  }

private:
  void appendNewItem(ByteBuffer& out, const std::string& group) {
    if (written_.insert(group).second) append(out, newItems_[group]);
  }

  bool names(std::string_view key) const {
    return std::any_of(changes_.fields.begin(), changes_.fields.end(), [key](const TagField& change) { return change.key == key; });
  }

  // One number of a pair as given, else the first the file holds; 0 for none, none when it is no
  // single number of 16 bits.
  std::optional<std::uint16_t> pairNumber(std::string_view key) const {
    if (!names(key)) return read_.valuesOf(key).empty() ? std::uint16_t{0} : storedNumber(read_.firstValue(key), 0xFFFF);
    const std::vector<std::string>& values = changes_.valuesOf(key);
    if (values.empty()) return std::uint16_t{0};
    return values.size() == 1 ? storedNumber(values.front(), 0xFFFF) : std::nullopt;
  }

  // The item of the key's group with its new values; empty when they remove it, none when they
  // cannot be stored.
  std::optional<ByteBuffer> newItem(const std::string& key) const {
    const Mp4NativeItem* native = nativeItemOfKey(key);
    if (!native) return freeformItemOf(key);
    const std::vector<std::string>& values = changes_.valuesOf(key);
    switch (native->kind) {
    case Mp4ItemKind::text:
      return values.empty() ? ByteBuffer{} : mp4Atom(native->atom, textDataAtoms(values));
    case Mp4ItemKind::pair: {
      const auto number = pairNumber(native->key);
      const auto total = pairNumber(native->totalKey);
      if (!number || !total) return std::nullopt;
      if (*number == 0 && *total == 0) return ByteBuffer{};
      ByteBuffer value(2, 0);
      appendBigEndian16(value, *number);
      appendBigEndian16(value, *total);
      // "trkn" ends in two more reserved bytes, "disk" does not.
      if (native->atom == "trkn") appendBigEndian16(value, 0);
      return mp4Atom(native->atom, dataAtom(Mp4Implicit, value));
    }
    case Mp4ItemKind::integer16:
    case Mp4ItemKind::integer8: {
      if (values.empty()) return ByteBuffer{};
      const bool wide = native->kind == Mp4ItemKind::integer16;
      const auto number = values.size() == 1 ? storedNumber(values.front(), wide ? 0xFFFF : 0xFF) : std::nullopt;
      if (!number) return std::nullopt;
      ByteBuffer value;
      if (wide) appendBigEndian16(value, *number);
      else value.push_back(static_cast<std::uint8_t>(*number));
      return mp4Atom(native->atom, dataAtom(Mp4SignedInteger, value));
    }
    case Mp4ItemKind::genreCode: break;
    }
    return std::nullopt;
  }

  // The key's values in the form of the file's first item of the key (a freeform item keeps its
  // mean and name, an atom of its own its type); a new freeform item where there is none.
  ByteBuffer freeformItemOf(const std::string& key) const {
    const std::vector<std::string>& values = changes_.valuesOf(key);
    if (values.empty()) return {};
    const auto model = std::find_if(items_.begin(), items_.end(), [&](const Mp4Atom& item) {
      return !item.is(coverItem) && groupOfItem(bytes_, item) == key;
    });
    if (model != items_.end() && !model->is(freeformItem)) return mp4Atom(model->type, textDataAtoms(values));
    ByteBuffer body;
    if (model != items_.end()) {
      const Mp4Children parts = childAtoms(bytes_, model->bodyStart(), model->end());
      for (const Mp4Atom& part : parts.atoms)
        if (part.is("mean") || part.is("name")) append(body, atomBytes(bytes_, part));
    } else {
      ByteBuffer mean(fullAtomPrefixSize, 0);
      append(mean, bytesOf(newFreeformMean));
      ByteBuffer name(fullAtomPrefixSize, 0);
      append(name, bytesOf(freeformName(key)));
      append(body, mp4Atom("mean", mean));
      append(body, mp4Atom("name", name));
    }
    append(body, textDataAtoms(values));
    return mp4Atom(freeformItem, body);
  }

  ByteSpan bytes_;
  const std::vector<Mp4Atom>& items_;
  const TagEdit& edit_;
  Tag changes_;
  Tag read_;
  std::map<std::string, ByteBuffer> newItems_;
  std::set<std::string> written_;
};

}  // namespace

std::vector<Mp4Data> itemData(ByteSpan bytes, const Mp4Atom& item) {
  std::vector<Mp4Data> data;
  for (const Mp4Atom& atom : childAtoms(bytes, item.bodyStart(), item.end()).atoms) {
    if (!atom.is("data") || atom.size - atom.headerSize < static_cast<std::int64_t>(dataPrefixSize)) continue;
    const ByteSpan body = bytes.subspan(static_cast<std::size_t>(atom.bodyStart()),
                                        static_cast<std::size_t>(atom.size - atom.headerSize));
    data.push_back({bigEndian32(body.data()) & 0xFFFFFFu, body.subspan(dataPrefixSize)});
  }
  return data;
}

Tag readIlstTag(ByteSpan bytes, const std::vector<Mp4Atom>& items) {
  const bool genreText = std::any_of(items.begin(), items.end(), [](const Mp4Atom& item) { return item.is(genreTextItem); });
  Tag tag;
  for (const Mp4Atom& item : items) {
    if (item.is(coverItem)) {
      for (const Mp4Data& data : itemData(bytes, item)) tag.pictures.push_back(coverPicture(data));
      continue;
    }
    if (item.is("gnre") && genreText) continue;
    for (TagField& field : itemFields(bytes, item))
      for (std::string& value : field.values) tag.addValue(field.key, std::move(value));
  }
  return tag;
}

std::optional<ByteBuffer> editedIlstBody(ByteSpan bytes, const std::vector<Mp4Atom>& items, const TagEdit& edit) {
  return IlstEdit(bytes, items, edit).body();
}
