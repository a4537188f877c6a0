/*
 * Reads, edits and replaces the cover items inside the raw item bytes of an APE tag, leaving all
 * other items byte for byte as they are. Each public function first has coverItems locate the
 * covers, then works on the ranges it found. The bytes and the item count are changed together,
 * since the count has to match the items present when the tag's footer is written.
 */
#include "formats/ape/apepictures.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "formats/ape/apetag.h"
#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "platform/byteorder.h"
#include "platform/text.h"

namespace {

// With this bit set ApeItem::isText is false, as 2 & 6 is not zero.
constexpr std::uint32_t binaryItemFlag = 1u << 1;
constexpr std::string_view coverKeyStart = "cover art (";
constexpr std::uint8_t backCoverType = 4;

std::uint8_t coverTypeOf(const std::string& lowerKey) {
  if (lowerKey == "cover art (front)") return PictureFrontCover;
  if (lowerKey == "cover art (back)") return backCoverType;
  return PictureOther;
}

// Types other than front and back share one key, so such a picture reads back as PictureOther
// whatever its type was.
std::string coverKeyOf(std::uint8_t type) {
  if (type == PictureFrontCover) return std::string(ApeFrontCoverKey);
  return type == backCoverType ? "Cover Art (Back)" : "Cover Art (Other)";
}

// The value is a view into the item bytes and start an offset in them: once those bytes change,
// the view must not be used.
struct CoverItem {
  std::size_t start;
  std::size_t size;  // the whole item
  std::uint8_t type;
  std::string_view value;
};

// The cover items among the tag's items, in order; the walk stops at the first item that does not fit.
std::vector<CoverItem> coverItems(std::string_view items, std::uint32_t count) {
  std::vector<CoverItem> covers;
  std::size_t position = 0;
  // The position never passes the end, so the subtraction cannot wrap. Covers found before a
  // damaged item are still returned, where parseApeItems would refuse the whole list.
  for (std::uint32_t i = 0; i < count && items.size() - position >= 8; ++i) {
    const auto* sizes = reinterpret_cast<const unsigned char*>(items.data() + position);
    const std::uint32_t valueSize = littleEndian32(sizes);
    const std::size_t keyEnd = items.find('\0', position + 8);
    if (keyEnd == std::string_view::npos || valueSize > items.size() - keyEnd - 1) break;
    const std::string key = lowerAscii(items.substr(position + 8, keyEnd - position - 8));
    const std::size_t end = keyEnd + 1 + valueSize;
    if (key.starts_with(coverKeyStart)) {
      covers.push_back({position, end - position, coverTypeOf(key), items.substr(keyEnd + 1, valueSize)});
    }
    position = end;
  }
  return covers;
}

// A binary item of the picture under the key of its type; its file name is the description, else one
// made of the image type.
void appendCoverItem(std::string& items, std::uint32_t& count, const Picture& picture) {
  const std::string fileName = !picture.description.empty()     ? picture.description
                               : picture.mimeType == "image/png" ? "cover.png"
                                                                 : "cover.jpg";
  const ByteBuffer value = apeCoverItemValue(fileName, picture.data);
  // Size and flags go out low byte first: a size of 300 becomes 2C 01 00 00.
  for (const std::uint32_t field : {static_cast<std::uint32_t>(value.size()), binaryItemFlag})
    for (int i = 0; i < 4; ++i) items += static_cast<char>(field >> (8 * i));
  items += coverKeyOf(picture.type);
  items += '\0';
  items.append(reinterpret_cast<const char*>(value.data()), value.size());
  ++count;
}

// Keeps the order of the covers, so that entry k of the removal answer belongs to cover k.
std::vector<std::uint8_t> typesOf(const std::vector<CoverItem>& covers) {
  std::vector<std::uint8_t> types;
  for (const CoverItem& cover : covers) types.push_back(cover.type);
  return types;
}

}  // namespace

void applyApePictureEdit(std::string& items, std::uint32_t& count, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return;
  const std::vector<CoverItem> covers = coverItems(items, count);
  const std::vector<bool> removed = picturesRemovedBy(edit, typesOf(covers));
  // Erasing from the back keeps the earlier offsets valid. With covers at 0 (100 bytes) and 100
  // (50 bytes), erasing the first one first would move the second to 0 while its start still said
  // 100.
  for (std::size_t k = covers.size(); k-- > 0;) {
    if (!removed[k]) continue;
    items.erase(covers[k].start, covers[k].size);
    --count;
  }
  if (edit.action != PictureEdit::Action::SetFront) return;
  Picture front = edit.picture;
  front.type = PictureFrontCover;
  // Without a description the new item gets the file name cover.png or cover.jpg.
  front.description.clear();
  appendCoverItem(items, count, front);
}

std::vector<Picture> readApePictures(std::string_view items, std::uint32_t count) {
  std::vector<Picture> pictures;
  for (const CoverItem& item : coverItems(items, count)) {
    const auto* value = reinterpret_cast<const std::uint8_t*>(item.value.data());
    std::optional<ApeCover> cover = readApeCoverItemValue(ByteSpan(value, item.value.size()));
    // A cover whose value cannot be read is skipped, and the ones behind it are still returned.
    if (!cover) continue;
    // The type comes from the item's key, as the value holds just a file name and the image.
    cover->picture.type = item.type;
    cover->picture.description = cover->fileName;
    pictures.push_back(std::move(cover->picture));
  }
  return pictures;
}

bool replaceApePictures(std::string& items, std::uint32_t& count, const std::vector<Picture>& pictures) {
  std::vector<std::string> keys;
  for (const Picture& picture : pictures) {
    // Keys are checked before anything is erased, so a refusal leaves items and count untouched.
    // Pictures of types 5 and 6, for example, would both need "Cover Art (Other)".
    if (std::find(keys.begin(), keys.end(), coverKeyOf(picture.type)) != keys.end()) return false;
    keys.push_back(coverKeyOf(picture.type));
  }
  const std::vector<CoverItem> covers = coverItems(items, count);
  for (std::size_t k = covers.size(); k-- > 0;) {
    items.erase(covers[k].start, covers[k].size);
    --count;
  }
  for (const Picture& picture : pictures) appendCoverItem(items, count, picture);
  return true;
}
