#include "formats/asf/wmapictures.h"

#include <vector>

#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "formats/asf/asfheader.h"
#include "platform/files.h"
#include "formats/asf/wm_editor.h"

namespace {

constexpr char16_t pictureName[] = u"WM/Picture";

struct WmaPicture {
  std::size_t index;  // in the header's attribute list
  Picture picture;
};

// The readable WM/Picture attributes, in the order of the attribute list. The editor's calls read
// no value over 64 KiB, so the header is read whole here.
std::optional<std::vector<WmaPicture>> readPictures(const std::string& fileName) {
  InputFile file;
  if (!file.open(fileName)) return std::nullopt;
  const std::optional<AsfHeader> header = AsfHeader::read(file);
  if (!header) return std::nullopt;
  std::vector<WmaPicture> pictures;
  for (const std::size_t index : header->indicesOf(pictureName, nullptr)) {
    const AsfHeader::Attribute& attribute = header->attributes()[index];
    if (attribute.type != WMT_TYPE_BINARY) continue;
    if (std::optional<Picture> picture = readWmPictureValue(attribute.value))
      pictures.push_back({index, std::move(*picture)});
  }
  return pictures;
}

std::vector<std::uint8_t> typesOf(const std::vector<WmaPicture>& pictures) {
  std::vector<std::uint8_t> types;
  for (const WmaPicture& picture : pictures) types.push_back(picture.picture.type);
  return types;
}

}  // namespace

std::optional<Picture> readWmaFrontCover(const std::string& fileName) {
  const auto pictures = readPictures(fileName);
  if (!pictures || pictures->empty()) return std::nullopt;
  return (*pictures)[shownPictureIndex(typesOf(*pictures))].picture;
}

bool saveWmaCover(const std::string& fileName, const PictureEdit& edit) {
  const auto pictures = readPictures(fileName);
  std::unique_ptr<IWMMetadataEditor> editor;
  if (!pictures || WMCreateEditor(editor) < 0 || editor->Open(fileName) < 0) return false;
  IWMHeaderInfo3* info = nullptr;
  bool done = editor->QueryHeaderInfo3(&info) >= 0;
  // Deleted from the back, so the indices in front stay valid.
  const std::vector<bool> removed = picturesRemovedBy(edit, typesOf(*pictures));
  for (std::size_t i = pictures->size(); done && i-- > 0;)
    if (removed[i]) done = info->DeleteAttribute(0, static_cast<std::uint16_t>((*pictures)[i].index)) >= 0;
  if (done && edit.action == PictureEdit::Action::SetFront) {
    const ByteBuffer value = wmPictureValue(edit.picture);
    std::uint16_t added = 0;
    done = info->AddAttribute(0, pictureName, &added, WMT_TYPE_BINARY, 0, value.data(),
                              static_cast<std::uint32_t>(value.size())) >= 0;
  }
  done = done && editor->Flush() >= 0;
  editor->Close();
  return done;
}
