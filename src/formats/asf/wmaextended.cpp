/*
 * Reads and saves the album artist, disc and composer of a .wma file. One table ties attribute
 * names to tag fields for both directions, but reading goes straight to the parsed header while
 * saving goes through the metadata editor.
 */
#include "formats/asf/wmaextended.h"

#include <algorithm>
#include <memory>

#include "formats/asf/asfheader.h"
#include "formats/asf/wmareader.h"
#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/text.h"
#include "formats/asf/wm_editor.h"

namespace {

// The member pointer lets the loops below read or set the matching field of any ExtendedTag.
struct ExtendedAttribute {
  const char16_t* name;
  std::string ExtendedTag::*field;
};
const ExtendedAttribute extendedAttributes[] = {{u"WM/AlbumArtist", &ExtendedTag::AlbumArtist},
                                                {u"WM/PartOfSet", &ExtendedTag::Disc},
                                                {u"WM/Composer", &ExtendedTag::Composer}};

}  // namespace

std::optional<ExtendedTag> readWmaExtended(const std::string& fileName) {
  InputFile file;
  if (!file.open(fileName)) return std::nullopt;
  const std::optional<AsfHeader> header = AsfHeader::read(file);
  if (!header) return std::nullopt;
  ExtendedTag tag;
  for (const ExtendedAttribute& attribute : extendedAttributes)
    for (const std::size_t index : header->indicesOf(attribute.name, nullptr)) {
      const AsfHeader::Attribute& found = header->attributes()[index];
      // Attributes of another type are passed over, so the first string of that name wins, in any
      // language. With none, the field keeps its initial value.
      if (found.type != WMT_TYPE_STRING) continue;
      std::u16string units = utf16Units(found.value, false, false);
      units.resize(std::min(units.find(u'\0'), units.size()));  // the stored terminator
      tag.*attribute.field = trimText(utf16ToAnsi(units));
      break;
    }
  return tag;
}

bool saveWmaExtended(const std::string& fileName, const ExtendedTag& tag) {
  // The table has no attribute for TrackTotal, so such a tag is refused before the file is opened.
  if (!tag.TrackTotal.empty()) return false;
  std::unique_ptr<IWMMetadataEditor> editor;
  if (WMCreateEditor(editor) < 0 || editor->Open(fileName) < 0) return false;
  IWMHeaderInfo3* info = nullptr;
  bool done = editor->QueryHeaderInfo3(&info) >= 0;
  if (done)
    for (const ExtendedAttribute& attribute : extendedAttributes)
      WriteStringAttribute(*info, attribute.name, trimText(tag.*attribute.field));
  // The changes reach the file here; Flush is skipped when the interface was not obtained.
  done = done && editor->Flush() >= 0;
  editor->Close();
  return done;
}
