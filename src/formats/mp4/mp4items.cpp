#include "formats/mp4/mp4items.h"

#include <algorithm>

#include "formats/id3v2/genres.h"
#include "formats/common/imageheader.h"
#include "formats/common/pictureedit.h"
#include "platform/text.h"

const std::array<std::string_view, 8> Mp4FieldItems = {"\xA9""nam", "\xA9""ART", "\xA9""alb", "trkn",
                                                       "\xA9""day", "\xA9""gen", "\xA9""cmt", "cprt"};

namespace {

constexpr std::size_t trackItem = 3;
constexpr std::string_view genreNumberItem = "gnre";
constexpr std::string_view coverItem = "covr";
// Type field and locale in front of a data atom's value.
constexpr std::size_t dataPrefixSize = 8;

bool isFieldItem(const Mp4Atom& item) {
  return item.is(genreNumberItem) ||
         std::find(Mp4FieldItems.begin(), Mp4FieldItems.end(), item.type) != Mp4FieldItems.end();
}

const Mp4Atom* findItem(const std::vector<Mp4Atom>& items, std::string_view type) {
  const auto found = std::find_if(items.begin(), items.end(), [type](const Mp4Atom& item) { return item.is(type); });
  return found == items.end() ? nullptr : &*found;
}

std::optional<Mp4Data> firstData(ByteSpan bytes, const std::vector<Mp4Atom>& items, std::string_view type) {
  const Mp4Atom* item = findItem(items, type);
  if (!item) return std::nullopt;
  const std::vector<Mp4Data> data = itemData(bytes, *item);
  if (data.empty()) return std::nullopt;
  return data.front();
}

ByteBuffer dataAtom(std::uint32_t type, ByteSpan value) {
  ByteBuffer body;
  appendBigEndian32(body, type);
  appendBigEndian32(body, 0);
  body.insert(body.end(), value.begin(), value.end());
  return mp4Atom("data", body);
}

void append(ByteBuffer& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

std::uint8_t coverPictureType(std::size_t index) { return index == 0 ? PictureFrontCover : PictureOther; }

std::uint32_t coverDataType(const Picture& picture) {
  if (picture.mimeType == "image/jpeg") return Mp4Jpeg;
  if (picture.mimeType == "image/png") return Mp4Png;
  return Mp4Implicit;
}

// The "covr" item with the edit applied; empty when no picture is left.
ByteBuffer editedCover(ByteSpan bytes, const Mp4Atom* cover, const PictureEdit& edit) {
  std::vector<Mp4Data> pictures = cover ? itemData(bytes, *cover) : std::vector<Mp4Data>{};
  std::vector<std::uint8_t> types;
  for (std::size_t i = 0; i < pictures.size(); ++i) types.push_back(coverPictureType(i));
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  ByteBuffer body;
  if (edit.action == PictureEdit::Action::SetFront)
    append(body, dataAtom(coverDataType(edit.picture), edit.picture.data));
  for (std::size_t i = 0; i < pictures.size(); ++i)
    if (!removed[i]) append(body, dataAtom(pictures[i].type, pictures[i].value));
  return body.empty() ? ByteBuffer{} : mp4Atom(coverItem, body);
}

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

Mp4Fields readMp4Fields(ByteSpan bytes, const std::vector<Mp4Atom>& items) {
  Mp4Fields fields;
  for (std::size_t i = 0; i < Mp4FieldItems.size(); ++i) {
    const std::optional<Mp4Data> data = firstData(bytes, items, Mp4FieldItems[i]);
    if (!data) continue;
    if (i == trackItem) {
      if (data->value.size() >= 4) fields.texts.Track = trackText(bigEndian16(data->value.data() + 2));
      if (data->value.size() >= 6) fields.trackTotal = bigEndian16(data->value.data() + 4);
    } else {
      audiotagField(fields.texts, i) = trimText(utf8PrefixToAnsi(textOf(data->value)));
    }
  }
  if (fields.texts.Genre.empty())
    if (const auto number = firstData(bytes, items, genreNumberItem); number && number->value.size() >= 2)
      fields.texts.Genre = genreName(bigEndian16(number->value.data()) - 1);
  return fields;
}

std::optional<Picture> readMp4Cover(ByteSpan bytes, const std::vector<Mp4Atom>& items) {
  const std::optional<Mp4Data> data = firstData(bytes, items, coverItem);
  if (!data) return std::nullopt;
  Picture picture;
  if (data->type == Mp4Jpeg) picture.mimeType = "image/jpeg";
  if (data->type == Mp4Png) picture.mimeType = "image/png";
  picture.data.assign(data->value.begin(), data->value.end());
  completeFromImageHeader(picture);
  return picture;
}

ByteBuffer buildIlstBody(ByteSpan bytes, const std::vector<Mp4Atom>& items, const Mp4Fields& fields,
                         const PictureEdit& pictures) {
  const audiotag read = readMp4Fields(bytes, items).texts;
  ByteBuffer body;
  for (std::size_t i = 0; i < Mp4FieldItems.size(); ++i) {
    const std::string text = trimText(audiotagField(fields.texts, i));
    // A field the save leaves as it was keeps its items as they lie: the reader shows only the first
    // of the values other taggers write, and rewriting it from that would lose the rest.
    if (!text.empty() && text == audiotagField(read, i) && findItem(items, Mp4FieldItems[i])) {
      for (const Mp4Atom& item : items)
        if (item.is(Mp4FieldItems[i]))
          append(body, bytes.subspan(static_cast<std::size_t>(item.start), static_cast<std::size_t>(item.size)));
      continue;
    }
    if (i == trackItem) {
      const std::int32_t track = trackNumberFromEdit(text);
      // The item holds 16 bits; a larger number cannot be stored and is left out.
      if (track < 1 || track > 0xFFFF) continue;
      ByteBuffer value;
      appendBigEndian32(value, static_cast<std::uint32_t>(track));
      appendBigEndian16(value, fields.trackTotal);
      appendBigEndian16(value, 0);
      append(body, mp4Atom(Mp4FieldItems[i], dataAtom(Mp4Implicit, value)));
    } else if (!text.empty()) {
      const std::string utf8 = utf16ToAnsi(ansiToUtf16(text));
      append(body, mp4Atom(Mp4FieldItems[i], dataAtom(Mp4Utf8, bytesOf(utf8))));
    }
  }
  // A second "covr" item is kept as it is; the edit applies to the first.
  const Mp4Atom* cover = pictures.action == PictureEdit::Action::Keep ? nullptr : findItem(items, coverItem);
  for (const Mp4Atom& item : items) {
    if (isFieldItem(item)) continue;
    if (&item == cover)
      append(body, editedCover(bytes, cover, pictures));
    else
      append(body, bytes.subspan(static_cast<std::size_t>(item.start), static_cast<std::size_t>(item.size)));
  }
  if (!cover && pictures.action == PictureEdit::Action::SetFront) append(body, editedCover(bytes, nullptr, pictures));
  return body;
}
