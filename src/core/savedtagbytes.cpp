/*
 * Writes a SavedTag as a plain run of little-endian numbers and length-prefixed texts, and reads
 * it back. The bytes carry no field names, so each append function and its take counterpart must
 * keep the same order. The take functions consume from the front of the span and give nothing on
 * damage; the span may then stand in the middle of an item, so the caller has to drop the whole
 * record.
 */
#include "core/savedtagbytes.h"

namespace {

// Checks the count against what is left before callers allocate or loop by it. With 8 bytes behind
// the count, at most 3 is accepted, so a damaged count can't ask for billions of items.
std::optional<std::uint32_t> takeCount(ByteSpan& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t count = littleEndian32(bytes.data());
  bytes = bytes.subspan(4);
  // Each counted item takes at least 4 bytes: a count beyond that is damage, not a huge tag.
  if (count > bytes.size() / 4 + 1) return std::nullopt;
  return count;
}

std::optional<std::uint8_t> takeByte(ByteSpan& bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::uint8_t value = bytes.front();
  bytes = bytes.subspan(1);
  return value;
}

// Layout: the number of fields, then for each its key, its number of values and the values. A
// field without values is kept, with a count of 0.
void appendFields(ByteBuffer& out, const std::vector<TagField>& fields) {
  appendLittleEndian32(out, static_cast<std::uint32_t>(fields.size()));
  for (const TagField& field : fields) {
    appendSizedText(out, field.key);
    appendLittleEndian32(out, static_cast<std::uint32_t>(field.values.size()));
    for (const std::string& value : field.values) appendSizedText(out, value);
  }
}

std::optional<std::vector<TagField>> takeFields(ByteSpan& bytes) {
  const std::optional<std::uint32_t> count = takeCount(bytes);
  if (!count) return std::nullopt;
  std::vector<TagField> fields(*count);
  for (TagField& field : fields) {
    const std::optional<std::string> key = takeSizedText(bytes);
    // A missing key skips the count, so the one test below covers both failures.
    const std::optional<std::uint32_t> values = key ? takeCount(bytes) : std::nullopt;
    if (!values) return std::nullopt;
    field.key = *key;
    for (std::uint32_t i = 0; i < *values; ++i) {
      std::optional<std::string> value = takeSizedText(bytes);
      if (!value) return std::nullopt;
      field.values.push_back(std::move(*value));
    }
  }
  return fields;
}

void appendPicture(ByteBuffer& out, const Picture& picture) {
  out.push_back(picture.type);
  appendSizedText(out, picture.mimeType);
  appendSizedText(out, picture.description);
  // takePicture reads these four numbers back by position, so the two lists must stay in the same
  // order.
  for (const std::uint32_t number : {picture.width, picture.height, picture.depth, picture.colours})
    appendLittleEndian32(out, number);
  appendSizedText(out, textOf(picture.data));
}

std::optional<Picture> takePicture(ByteSpan& bytes) {
  Picture picture;
  const std::optional<std::uint8_t> type = takeByte(bytes);
  std::optional<std::string> mimeType = type ? takeSizedText(bytes) : std::nullopt;
  std::optional<std::string> description = mimeType ? takeSizedText(bytes) : std::nullopt;
  // The 16 bytes are the four numbers of 4 bytes each; checking them together lets the loop below
  // read without a test per number. A missing type or MIME type also leaves the description empty,
  // so it is caught here too.
  if (!description || bytes.size() < 16) return std::nullopt;
  picture.type = *type;
  picture.mimeType = std::move(*mimeType);
  picture.description = std::move(*description);
  for (std::uint32_t* number : {&picture.width, &picture.height, &picture.depth, &picture.colours}) {
    *number = littleEndian32(bytes.data());
    bytes = bytes.subspan(4);
  }
  const std::optional<std::string> data = takeSizedText(bytes);
  if (!data) return std::nullopt;
  const ByteSpan dataBytes = bytesOf(*data);
  picture.data.assign(dataBytes.begin(), dataBytes.end());
  return picture;
}

void appendPictures(ByteBuffer& out, const std::vector<Picture>& pictures) {
  appendLittleEndian32(out, static_cast<std::uint32_t>(pictures.size()));
  for (const Picture& picture : pictures) appendPicture(out, picture);
}

std::optional<std::vector<Picture>> takePictures(ByteSpan& bytes) {
  const std::optional<std::uint32_t> count = takeCount(bytes);
  if (!count) return std::nullopt;
  std::vector<Picture> pictures;
  for (std::uint32_t i = 0; i < *count; ++i) {
    std::optional<Picture> picture = takePicture(bytes);
    if (!picture) return std::nullopt;
    pictures.push_back(std::move(*picture));
  }
  return pictures;
}

}  // namespace

// The length comes first, in 4 bytes: "abc" takes 7 bytes, 3 0 0 0 and then the letters. Zero
// bytes inside the text, as in picture data, survive because nothing marks the end.
void appendSizedText(ByteBuffer& out, std::string_view text) {
  appendLittleEndian32(out, static_cast<std::uint32_t>(text.size()));
  const ByteSpan bytes = bytesOf(text);
  out.insert(out.end(), bytes.begin(), bytes.end());
}

std::optional<std::string> takeSizedText(ByteSpan& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const std::uint32_t size = littleEndian32(bytes.data());
  // Subtracting on the side already known to hold 4 bytes avoids 4 + size, which could wrap in 32
  // bits and let a damaged length through. On failure the span has not moved.
  if (size > bytes.size() - 4) return std::nullopt;
  std::string text(textOf(bytes.subspan(4, size)));
  bytes = bytes.subspan(4 + size);
  return text;
}

std::optional<std::uint64_t> takeLittleEndian64(ByteSpan& bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const std::uint64_t value = littleEndian64(bytes.data());
  bytes = bytes.subspan(8);
  return value;
}

// The order here is the format: the tag before the save, the changes, the cover edit, then the
// optional picture list.
void appendSavedTag(ByteBuffer& out, const SavedTag& saved) {
  appendFields(out, saved.before.fields);
  appendPictures(out, saved.before.pictures);
  appendFields(out, saved.applied.changes);
  out.push_back(static_cast<std::uint8_t>(saved.applied.cover.action));
  appendPicture(out, saved.applied.cover.picture);
  // The flag keeps an absent list apart from an empty one, which a count of 0 alone could not.
  out.push_back(saved.applied.pictures ? 1 : 0);
  if (saved.applied.pictures) appendPictures(out, *saved.applied.pictures);
}

std::optional<SavedTag> takeSavedTag(ByteSpan& bytes) {
  SavedTag saved;
  // Each step runs only when the one before it succeeded, so a single test at the end of a chain
  // catches a failure anywhere in it.
  std::optional<std::vector<TagField>> before = takeFields(bytes);
  std::optional<std::vector<Picture>> beforePictures = before ? takePictures(bytes) : std::nullopt;
  std::optional<std::vector<TagField>> changes = beforePictures ? takeFields(bytes) : std::nullopt;
  const std::optional<std::uint8_t> action = changes ? takeByte(bytes) : std::nullopt;
  // Tested before the cast below, so no value outside the enumeration gets in. An action added
  // with a value above RemoveShown is refused until this bound moves with it.
  if (!action || *action > static_cast<std::uint8_t>(PictureEdit::Action::RemoveShown)) return std::nullopt;
  std::optional<Picture> cover = takePicture(bytes);
  const std::optional<std::uint8_t> hasPictures = cover ? takeByte(bytes) : std::nullopt;
  if (!hasPictures || *hasPictures > 1) return std::nullopt;
  if (*hasPictures == 1) {
    std::optional<std::vector<Picture>> pictures = takePictures(bytes);
    if (!pictures) return std::nullopt;
    saved.applied.pictures = std::move(*pictures);
  }
  saved.before = {std::move(*before), std::move(*beforePictures)};
  saved.applied.changes = std::move(*changes);
  saved.applied.cover = {static_cast<PictureEdit::Action>(*action), std::move(*cover)};
  return saved;
}
