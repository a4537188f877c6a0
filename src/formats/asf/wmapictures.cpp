/*
 * Reads pictures out of an attribute list and edits them through the header interface. An edit
 * lists the attributes, picks those that parse as pictures, deletes the unwanted ones by index and
 * then adds new ones. The changes stay in the editor, so the caller must flush after success and
 * can drop them after a failure by not flushing.
 */
#include "formats/asf/wmapictures.h"

#include <vector>

#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "platform/text.h"

namespace {

constexpr char16_t pictureName[] = u"WM/Picture";

// Keeps the picture together with its attribute index, which a later delete needs.
struct WmaPicture {
  std::uint16_t index;  // in the editor's attribute list
  Picture picture;
};

// The readable WM/Picture attributes, in the order of the attribute list.
std::vector<WmaPicture> picturesAmong(const std::vector<WmaAttribute>& attributes) {
  std::vector<WmaPicture> pictures;
  for (const WmaAttribute& attribute : attributes) {
    if (attribute.type != WMT_TYPE_BINARY || lowerAscii(utf16ToAnsi(attribute.name)) != "wm/picture") continue;
    // A value that does not parse is left out, so the edits below never delete it either.
    if (std::optional<Picture> picture = readWmPictureValue(attribute.value))
      pictures.push_back({attribute.index, std::move(*picture)});
  }
  return pictures;
}

// Nothing means the attributes could not be listed; an empty vector means there are no readable
// pictures.
std::optional<std::vector<WmaPicture>> picturesIn(IWMHeaderInfo3& headerInfo) {
  const auto attributes = listWmaAttributes(headerInfo);
  if (!attributes) return std::nullopt;
  return picturesAmong(*attributes);
}

// Same order as the pictures, so the removal flags worked out from these types match them by
// position.
std::vector<std::uint8_t> typesOf(const std::vector<WmaPicture>& pictures) {
  std::vector<std::uint8_t> types;
  for (const WmaPicture& picture : pictures) types.push_back(picture.picture.type);
  return types;
}

// Deleted from the back, so the indices in front stay valid.
bool deletePictures(IWMHeaderInfo3& headerInfo, const std::vector<WmaPicture>& pictures, const std::vector<bool>& removed) {
  // Needs one flag per picture. The decrement sits in the condition because the index is unsigned
  // and could not go below zero to end the loop.
  for (std::size_t i = pictures.size(); i-- > 0;)
    if (removed[i] && headerInfo.DeleteAttribute(0, pictures[i].index) < 0) return false;
  return true;
}

bool addPicture(IWMHeaderInfo3& headerInfo, const Picture& picture) {
  const ByteBuffer value = wmPictureValue(picture);
  std::uint16_t added = 0;
  return headerInfo.AddAttribute(0, pictureName, &added, WMT_TYPE_BINARY, 0, value.data(),
                                 static_cast<std::uint32_t>(value.size())) >= 0;
}

}  // namespace

std::vector<Picture> wmaPicturesOf(const std::vector<WmaAttribute>& attributes) {
  std::vector<Picture> pictures;
  for (WmaPicture& picture : picturesAmong(attributes)) pictures.push_back(std::move(picture.picture));
  return pictures;
}

bool applyWmaPictureEdit(IWMHeaderInfo3& headerInfo, const PictureEdit& edit) {
  if (edit.action == PictureEdit::Action::Keep) return true;
  const auto pictures = picturesIn(headerInfo);
  // Deleting comes before adding, since an added attribute could otherwise shift the indices just
  // collected.
  if (!pictures || !deletePictures(headerInfo, *pictures, picturesRemovedBy(edit, typesOf(*pictures)))) return false;
  return edit.action != PictureEdit::Action::SetFront || addPicture(headerInfo, edit.picture);
}

// The indices are used up by the deletes before the first add; an empty list of pictures just
// removes the ones held.
bool replaceWmaPictures(IWMHeaderInfo3& headerInfo, const std::vector<Picture>& pictures) {
  const auto held = picturesIn(headerInfo);
  if (!held || !deletePictures(headerInfo, *held, std::vector<bool>(held->size(), true))) return false;
  for (const Picture& picture : pictures)
    if (!addPicture(headerInfo, picture)) return false;
  return true;
}
