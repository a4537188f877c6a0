// Our stand-in for the Windows Media metadata editor: opens an ASF file (.wma), lists the attributes of
// its header and adds, changes or deletes them, with the call shapes and result codes of the runtime
// (negative = failure). Stream 0 holds the file-level attributes, the only ones offered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formats/asf/asfheader.h"
#include "platform/files.h"

using WmResult = std::int32_t;

constexpr WmResult wmOk = 0;
constexpr WmResult wmErrorInvalidArgument = static_cast<WmResult>(0x80070057);
constexpr WmResult wmErrorBufferTooSmall = static_cast<WmResult>(0xC00D07F0);
constexpr WmResult wmErrorNotOpen = static_cast<WmResult>(0xC00D002B);
constexpr WmResult wmErrorCannotOpenFile = static_cast<WmResult>(0xC00D001A);
constexpr WmResult wmErrorInvalidFile = static_cast<WmResult>(0xC00D0BBF);
constexpr WmResult wmErrorReadOnlyAttribute = static_cast<WmResult>(0xC00D0BD6);
constexpr WmResult wmErrorWriteFailed = static_cast<WmResult>(0xC00D0BC8);

// Stream number that GetAttributeIndices takes for "any stream".
constexpr std::uint16_t wmAnyStream = 0xFFFF;

class IWMHeaderInfo3 {
public:
  WmResult GetAttributeCount(std::uint16_t streamNumber, std::uint16_t* count);
  // Two-call protocol: without buffers it gives the type and the name and value lengths (name in
  // characters with its null, value in bytes); with buffers too small it fails with
  // wmErrorBufferTooSmall. Values longer than 65535 bytes cannot be read.
  WmResult GetAttributeByIndex(std::uint16_t index, std::uint16_t* streamNumber, char16_t* name,
                               std::uint16_t* nameLength, WMT_ATTR_DATATYPE* type, std::uint8_t* value,
                               std::uint16_t* valueLength);
  // The same with the attribute's language and a 32-bit value length: values of any size can be read.
  WmResult GetAttributeByIndexEx(std::uint16_t streamNumber, std::uint16_t index, char16_t* name,
                                 std::uint16_t* nameLength, WMT_ATTR_DATATYPE* type, std::uint16_t* language,
                                 std::uint8_t* value, std::uint32_t* valueLength);
  // Names compare without regard to the case of a-z. Without an index buffer it gives the count;
  // language nullptr means any language.
  WmResult GetAttributeIndices(std::uint16_t streamNumber, const char16_t* name, const std::uint16_t* language,
                               std::uint16_t* indices, std::uint16_t* count);
  WmResult ModifyAttribute(std::uint16_t streamNumber, std::uint16_t index, WMT_ATTR_DATATYPE type,
                           std::uint16_t language, const std::uint8_t* value, std::uint32_t length);
  WmResult AddAttribute(std::uint16_t streamNumber, const char16_t* name, std::uint16_t* index,
                        WMT_ATTR_DATATYPE type, std::uint16_t language, const std::uint8_t* value,
                        std::uint32_t length);
  WmResult DeleteAttribute(std::uint16_t streamNumber, std::uint16_t index);

protected:
  IWMHeaderInfo3() = default;
  ~IWMHeaderInfo3() = default;

  std::optional<AsfHeader> header_;
};

class IWMMetadataEditor : public IWMHeaderInfo3 {
public:
  // The path is the platform's own file name.
  WmResult Open(const std::string& path);
  // Writes the changes: in place when the header keeps its size, else through a safe replacement.
  WmResult Flush();
  WmResult Close();
  WmResult QueryHeaderInfo3(IWMHeaderInfo3** headerInfo);

private:
  std::string path_;
  InputFile file_;
  FileIdentity opened_;  // the file whose header was read
};

WmResult WMCreateEditor(std::unique_ptr<IWMMetadataEditor>& editor);

using WMCreateEditorEntry = WmResult (*)(std::unique_ptr<IWMMetadataEditor>& editor);

// The runtime library, loaded for one load or save of attributes and unloaded afterwards.
class WmRuntimeLibrary {
public:
  WmRuntimeLibrary();
  WmRuntimeLibrary(const WmRuntimeLibrary&) = delete;
  WmRuntimeLibrary& operator=(const WmRuntimeLibrary&) = delete;
  // 0 when the library could not be loaded.
  std::uintptr_t handle() const { return handle_; }
  // The library's WMCreateEditor; nullptr when it is not loaded.
  WMCreateEditorEntry createEditorEntry() const { return entry_; }

private:
  WMCreateEditorEntry entry_;
  std::uintptr_t handle_;
};

// Test seam: what loading the runtime library finds. A replaced entry stands in for WMCreateEditor;
// nullptr makes the library fail to load. restore() puts the real entry back.
namespace wmruntime {
void replaceCreateEditorEntry(WMCreateEditorEntry entry);
void restore();
}  // namespace wmruntime
