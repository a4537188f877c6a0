// The attributes of an ASF file (.wma) as the metadata editor presents them, read whole.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/asf/wm_editor.h"

struct WmaAttribute {
  std::uint16_t index = 0;
  std::u16string name;
  WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
  std::uint16_t language = 0;
  ByteBuffer value;
};

// Every attribute of stream 0 in the editor's order; nothing when one of them cannot be read.
std::optional<std::vector<WmaAttribute>> listWmaAttributes(IWMHeaderInfo3& headerInfo);

// A string value's text: its UTF-16 up to the first zero unit.
std::string wmaStringText(const ByteBuffer& value);
ByteBuffer wmaStringValue(const std::string& text);

// An editor with the file open; closed when it goes. Nothing when it cannot be made or open the file.
struct WmaEditorClose {
  void operator()(IWMMetadataEditor* editor) const;
};
using OpenWmaEditor = std::unique_ptr<IWMMetadataEditor, WmaEditorClose>;
OpenWmaEditor openWmaEditor(const std::string& fileName);
