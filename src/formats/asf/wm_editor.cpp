/*
 * Reads and edits the file-level attributes of an ASF header in memory, then writes the result
 * back to disk. Open fills header_, the state shared by the attribute calls, which answer
 * wmErrorNotOpen while it is empty. Changes gather in that header until Flush builds a new one and
 * either overwrites the old header or writes a replacement file, then opens the file again.
 * Indices obtained before a Flush should be looked up again afterwards. The runtime library object
 * at the end hands out the function that creates editors, through an entry that can be swapped.
 */
#include "formats/asf/wm_editor.h"

#include <algorithm>
#include <vector>

namespace {

// Largest count, index or value length that the interface's 16-bit parameters can carry.
constexpr std::size_t maxWord = 0xFFFF;

// A null value gives an empty vector whatever the length, so callers refuse null with a nonzero
// length before coming here.
std::vector<std::uint8_t> valueBytes(const std::uint8_t* value, std::uint32_t length) {
  return value == nullptr ? std::vector<std::uint8_t>{} : std::vector<std::uint8_t>(value, value + length);
}

// Overwrites a header of unchanged size.
bool overwriteHeader(const FileEditSession& edit, std::int64_t expectedFileSize,
                     const std::vector<std::uint8_t>& newHeader) {
  UpdateFile file;
  // The size check comes before the write: a file whose size differs from the expected one is left
  // untouched.
  return file.open(edit) && file.size() == expectedFileSize &&
         file.writeAt(0, newHeader.data(), static_cast<std::int32_t>(newHeader.size())) && file.flush();
}

// Writes the new header, then the source from the end of its old header onwards, so the source
// must still be open. The commit is reached only when each earlier step succeeded.
bool replaceHeader(const FileEditSession& edit, InputFile& source, std::int32_t oldHeaderSize,
                   const std::vector<std::uint8_t>& newHeader) {
  ReplacementFile replacement(edit);
  return replacement.create() &&
         replacement.write(newHeader.data(), static_cast<std::int32_t>(newHeader.size())) &&
         replacement.copyFrom(source, oldHeaderSize) && replacement.commit();
}

// The entry is returned by reference so that the test seam can assign to it. Being a local static,
// it is set on first use and does not depend on the initialization order of other source files.
WMCreateEditorEntry& installedEntry() {
  static WMCreateEditorEntry entry = &WMCreateEditor;
  return entry;
}

}  // namespace

// Streams other than 0 report a count of 0 with success, while the calls by index refuse them. The
// count is capped: 70000 attributes give 65535, where a bare cast would give 4464.
WmResult IWMHeaderInfo3::GetAttributeCount(std::uint16_t streamNumber, std::uint16_t* count) {
  if (count == nullptr) return wmErrorInvalidArgument;
  if (!header_) return wmErrorNotOpen;
  *count = streamNumber == 0 ? static_cast<std::uint16_t>(std::min(header_->attributes().size(), maxWord)) : 0;
  return wmOk;
}

WmResult IWMHeaderInfo3::GetAttributeByIndex(std::uint16_t index, std::uint16_t* streamNumber, char16_t* name,
                                             std::uint16_t* nameLength, WMT_ATTR_DATATYPE* type,
                                             std::uint8_t* value, std::uint16_t* valueLength) {
  if (streamNumber == nullptr || nameLength == nullptr || type == nullptr || valueLength == nullptr)
    return wmErrorInvalidArgument;
  if (!header_) return wmErrorNotOpen;
  if (*streamNumber != 0 || index >= header_->attributes().size()) return wmErrorInvalidArgument;
  const AsfHeader::Attribute& attribute = header_->attributes()[index];
  // Tested before the cast below, which would wrap a longer value's length. The output parameters
  // are still unchanged here.
  if (attribute.value.size() > maxWord) return wmErrorBufferTooSmall;
  // The extra unit is the terminating null: "WM/Composer" has 11 characters and needs 12.
  const auto nameNeeded = static_cast<std::uint16_t>(attribute.name.size() + 1);
  const auto valueNeeded = static_cast<std::uint16_t>(attribute.value.size());
  *type = attribute.type;
  // The name is settled before the value. A name buffer that is too small returns with
  // *valueLength not yet updated, and a value buffer that is too small returns with the name
  // already copied.
  if (name != nullptr) {
    if (*nameLength < nameNeeded) {
      *nameLength = nameNeeded;
      return wmErrorBufferTooSmall;
    }
    std::copy(attribute.name.begin(), attribute.name.end(), name);
    name[attribute.name.size()] = 0;
  }
  *nameLength = nameNeeded;
  if (value != nullptr) {
    if (*valueLength < valueNeeded) {
      *valueLength = valueNeeded;
      return wmErrorBufferTooSmall;
    }
    std::copy(attribute.value.begin(), attribute.value.end(), value);
  }
  *valueLength = valueNeeded;
  return wmOk;
}

WmResult IWMHeaderInfo3::GetAttributeByIndexEx(std::uint16_t streamNumber, std::uint16_t index, char16_t* name,
                                               std::uint16_t* nameLength, WMT_ATTR_DATATYPE* type,
                                               std::uint16_t* language, std::uint8_t* value,
                                               std::uint32_t* valueLength) {
  if (nameLength == nullptr || type == nullptr || language == nullptr || valueLength == nullptr)
    return wmErrorInvalidArgument;
  if (!header_) return wmErrorNotOpen;
  if (streamNumber != 0 || index >= header_->attributes().size()) return wmErrorInvalidArgument;
  const AsfHeader::Attribute& attribute = header_->attributes()[index];
  const auto nameNeeded = static_cast<std::uint16_t>(attribute.name.size() + 1);
  const auto valueNeeded = static_cast<std::uint32_t>(attribute.value.size());
  *type = attribute.type;
  *language = attribute.language;
  // Both buffers are judged against the caller's lengths before those are overwritten. One failed
  // call therefore reports both needed lengths, and nothing is copied unless both fit.
  const bool nameFits = name == nullptr || *nameLength >= nameNeeded;
  const bool valueFits = value == nullptr || *valueLength >= valueNeeded;
  *nameLength = nameNeeded;
  *valueLength = valueNeeded;
  if (!nameFits || !valueFits) return wmErrorBufferTooSmall;
  if (name != nullptr) {
    std::copy(attribute.name.begin(), attribute.name.end(), name);
    name[attribute.name.size()] = 0;
  }
  if (value != nullptr) std::copy(attribute.value.begin(), attribute.value.end(), value);
  return wmOk;
}

WmResult IWMHeaderInfo3::GetAttributeIndices(std::uint16_t streamNumber, const char16_t* name,
                                             const std::uint16_t* language, std::uint16_t* indices,
                                             std::uint16_t* count) {
  if (name == nullptr || count == nullptr) return wmErrorInvalidArgument;
  if (!header_) return wmErrorNotOpen;
  std::vector<std::size_t> found;
  // Any other stream number leaves the list empty, which yields a count of 0 and success.
  if (streamNumber == 0 || streamNumber == wmAnyStream) found = header_->indicesOf(name, language);
  // Indices are 16-bit: attributes past the first 65536 cannot be reached.
  found.erase(std::find_if(found.begin(), found.end(), [](std::size_t i) { return i > maxWord; }), found.end());
  const auto needed = static_cast<std::uint16_t>(found.size());
  if (indices != nullptr) {
    if (*count < needed) {
      *count = needed;
      return wmErrorBufferTooSmall;
    }
    // Narrows each index to 16 bits; the larger ones were cut off above, so no value changes.
    std::copy(found.begin(), found.end(), indices);
  }
  *count = needed;
  return wmOk;
}

WmResult IWMHeaderInfo3::ModifyAttribute(std::uint16_t streamNumber, std::uint16_t index, WMT_ATTR_DATATYPE type,
                                         std::uint16_t language, const std::uint8_t* value, std::uint32_t length) {
  if (!header_) return wmErrorNotOpen;
  if (streamNumber != 0 || index >= header_->attributes().size() || (value == nullptr && length != 0))
    return wmErrorInvalidArgument;
  // Tested here so that a computed attribute gets its own result code; what modify refuses beyond
  // that, such as a value of the wrong size, is reported as an invalid argument.
  if (header_->attributes()[index].home == AsfHeader::Home::Computed) return wmErrorReadOnlyAttribute;
  return header_->modify(index, type, language, valueBytes(value, length)) ? wmOk : wmErrorInvalidArgument;
}

WmResult IWMHeaderInfo3::AddAttribute(std::uint16_t streamNumber, const char16_t* name, std::uint16_t* index,
                                      WMT_ATTR_DATATYPE type, std::uint16_t language, const std::uint8_t* value,
                                      std::uint32_t length) {
  if (!header_) return wmErrorNotOpen;
  if (streamNumber != 0 || name == nullptr || (value == nullptr && length != 0)) return wmErrorInvalidArgument;
  const auto added = header_->add(name, type, language, valueBytes(value, length));
  if (!added) return wmErrorInvalidArgument;
  // Capped like the count: position 70000 is reported as 65535.
  if (index != nullptr) *index = static_cast<std::uint16_t>(std::min(*added, maxWord));
  return wmOk;
}

WmResult IWMHeaderInfo3::DeleteAttribute(std::uint16_t streamNumber, std::uint16_t index) {
  if (!header_) return wmErrorNotOpen;
  if (streamNumber != 0 || index >= header_->attributes().size()) return wmErrorInvalidArgument;
  // The index is already known to be in range, so a refusal by remove is reported as a read-only
  // attribute.
  return header_->remove(index) ? wmOk : wmErrorReadOnlyAttribute;
}

// Closes whatever was open first, so a failed Open leaves the editor without a header rather than
// with the previous file.
WmResult IWMMetadataEditor::Open(const std::string& path) {
  Close();
  if (!file_.open(path)) return wmErrorCannotOpenFile;
  const auto opened = file_.identity();
  // The header is read only when the identity was obtained, so a header that is present guarantees
  // that opened can be dereferenced below.
  if (opened) header_ = AsfHeader::read(file_);
  if (!header_) {
    file_.close();
    return wmErrorInvalidFile;
  }
  opened_ = *opened;
  path_ = path;
  return wmOk;
}

WmResult IWMMetadataEditor::Flush() {
  if (!header_) return wmErrorNotOpen;
  if (!header_->changed()) return wmOk;
  const std::int32_t oldHeaderSize = header_->size();
  // The body is what follows the old header: a 10000-byte file with a 3000-byte header has 7000.
  const auto header = header_->build(file_.size() - oldHeaderSize);
  // Joins the caller's edit of the file when there is one; else the header was read unlocked, and
  // a file another writer changed since is left as it is.
  const FileEditSession edit(path_);
  if (!header || !edit.isOpen() || !edit.holds(opened_)) return wmErrorWriteFailed;
  const bool written = static_cast<std::int32_t>(header->size()) == oldHeaderSize
                           ? overwriteHeader(edit, file_.size(), *header)
                           : replaceHeader(edit, file_, oldHeaderSize, *header);
  // The header and its changes stay in memory after a failed write.
  if (!written) return wmErrorWriteFailed;
  // Read the file again so that the attributes and their indices are those of the file as it now is;
  // the changes are saved even if that fails.
  const std::string path = path_;
  // Open takes its path by reference and begins with Close, which clears path_; passing path_
  // itself would leave an empty name to open.
  Open(path);
  return wmOk;
}

// Drops changes that were not flushed. Calling it again is harmless.
WmResult IWMMetadataEditor::Close() {
  header_.reset();
  file_.close();
  path_.clear();
  return wmOk;
}

WmResult IWMMetadataEditor::QueryHeaderInfo3(IWMHeaderInfo3** headerInfo) {
  // The interface handed out is the editor itself: the caller does not own it, and it is valid as
  // long as the editor exists.
  if (headerInfo == nullptr) return wmErrorInvalidArgument;
  *headerInfo = this;
  return wmOk;
}

// Replaces an editor the caller already holds in the pointer.
WmResult WMCreateEditor(std::unique_ptr<IWMMetadataEditor>& editor) {
  editor = std::make_unique<IWMMetadataEditor>();
  return wmOk;
}

// The entry is copied at construction, so a later swap does not affect an existing object. handle_
// is computed from entry_, which must stay declared before it.
WmRuntimeLibrary::WmRuntimeLibrary() : entry_(installedEntry()), handle_(entry_ != nullptr ? 1 : 0) {}

namespace wmruntime {
// Direct calls to WMCreateEditor, as in openWmaEditor, do not pass through this entry.
void replaceCreateEditorEntry(WMCreateEditorEntry entry) { installedEntry() = entry; }
void restore() { installedEntry() = &WMCreateEditor; }
}  // namespace wmruntime
