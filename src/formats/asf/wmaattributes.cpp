/*
 * Copies the attributes of stream 0 out of an editor into plain structs, converts string values to
 * and from ANSI text, and opens editors that close themselves. Reading asks for each attribute
 * twice, first for its lengths and then for its contents.
 */
#include "formats/asf/wmaattributes.h"

#include <algorithm>

#include "platform/byteorder.h"
#include "platform/text.h"

std::optional<std::vector<WmaAttribute>> listWmaAttributes(IWMHeaderInfo3& headerInfo) {
  std::uint16_t count = 0;
  if (headerInfo.GetAttributeCount(0, &count) < 0) return std::nullopt;
  std::vector<WmaAttribute> attributes;
  for (std::uint16_t index = 0; index < count; ++index) {
    WmaAttribute attribute;
    attribute.index = index;
    std::uint16_t nameLength = 0;
    std::uint32_t valueLength = 0;
    if (headerInfo.GetAttributeByIndexEx(0, index, nullptr, &nameLength, &attribute.type, &attribute.language, nullptr,
                                         &valueLength) < 0)
      return std::nullopt;
    // The length includes the terminating null, which is cut off again after the second call.
    attribute.name.assign(nameLength, u'\0');
    attribute.value.resize(valueLength);
    if (headerInfo.GetAttributeByIndexEx(0, index, attribute.name.data(), &nameLength, &attribute.type,
                                         &attribute.language, attribute.value.data(), &valueLength) < 0)
      return std::nullopt;
    // When no null is found, find returns npos and min keeps the full length.
    attribute.name.resize(std::min(attribute.name.find(u'\0'), attribute.name.size()));
    attributes.push_back(std::move(attribute));
  }
  return attributes;
}

std::string wmaStringText(const ByteBuffer& value) {
  std::u16string units = utf16Units(value, false, false);
  units.resize(std::min(units.find(u'\0'), units.size()));
  return utf16ToAnsi(units);
}

ByteBuffer wmaStringValue(const std::string& text) {
  ByteBuffer value;
  appendUtf16LittleEndian(value, ansiToUtf16(text));
  return value;
}

// unique_ptr does not call its deleter for a null pointer. Changes that were not flushed are lost
// here.
void WmaEditorClose::operator()(IWMMetadataEditor* editor) const {
  editor->Close();
  delete editor;
}

OpenWmaEditor openWmaEditor(const std::string& fileName) {
  std::unique_ptr<IWMMetadataEditor> editor;
  // Until Open succeeds the plain unique_ptr owns the editor and frees it on failure.
  if (WMCreateEditor(editor) < 0 || !editor || editor->Open(fileName) < 0) return nullptr;
  return OpenWmaEditor(editor.release());
}
