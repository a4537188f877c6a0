// The ASF metadata editor on one arbitrary file: open, the two-call attribute protocol, lookups by
// name, and changes in memory (add, modify, delete) that the attribute list then shows.
#include <cstdint>
#include <vector>

#include "fuzzfile.h"
#include "formats/asf/wm_editor.h"

namespace {

struct Listed {
  std::u16string name;
  WMT_ATTR_DATATYPE type;
  std::vector<std::uint8_t> value;
};

// Follows the two-call protocol: the first call passes null buffers and yields the sizes, the
// second fills buffers of exactly those sizes. A refused first call gives false and leaves out
// untouched; a refused second call stops the run, because the sizes came from the reader itself.
bool attributeAt(IWMHeaderInfo3& info, std::uint16_t index, Listed& out) {
  std::uint16_t stream = 0, nameLength = 0, valueLength = 0;
  WMT_ATTR_DATATYPE type{};
  if (info.GetAttributeByIndex(index, &stream, nullptr, &nameLength, &type, nullptr, &valueLength) < 0) return false;
  fuzzCheck(nameLength >= 1, "a name length counts the null");
  // The terminator is a real element here until pop_back drops it: "Title" is announced as 6 units
  // and ends up as 5.
  std::u16string name(nameLength, u'\0');
  std::vector<std::uint8_t> value(valueLength);
  // The second call may rewrite both lengths, so the announced ones are kept for comparison.
  const std::uint16_t givenName = nameLength, givenValue = valueLength;
  const WmResult second =
      info.GetAttributeByIndex(index, &stream, name.data(), &nameLength, &type, value.data(), &valueLength);
  fuzzCheck(second >= 0 && nameLength == givenName && valueLength == givenValue,
            "buffers of the announced sizes are enough and the sizes stay");
  fuzzCheck(name.back() == u'\0', "the name comes back null-ended");
  name.pop_back();
  out = {name, type, value};
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  std::unique_ptr<IWMMetadataEditor> editor;
  fuzzCheck(WMCreateEditor(editor) >= 0, "an editor can be made");
  // A refused input is an ordinary outcome, not a broken property.
  if (editor->Open(file.hold(data, size)) < 0) return 0;
  IWMHeaderInfo3* info = nullptr;
  fuzzCheck(editor->QueryHeaderInfo3(&info) >= 0 && info != nullptr, "an open editor offers its header");

  std::uint16_t count = 0;
  fuzzCheck(info->GetAttributeCount(0, &count) >= 0, "the attributes can be counted");
  std::vector<Listed> attributes;
  // Refused indices are skipped, so a position in attributes need not be the attribute's index in
  // the header.
  for (std::uint16_t i = 0; i < count; ++i) {
    Listed attribute;
    if (attributeAt(*info, i, attribute)) attributes.push_back(attribute);
  }
  for (const Listed& attribute : attributes) {
    std::uint16_t found = 0;
    // The null index buffer asks for the count alone. Requiring at least one match also keeps
    // indices.front() below valid.
    fuzzCheck(info->GetAttributeIndices(wmAnyStream, attribute.name.c_str(), nullptr, nullptr, &found) >= 0 && found >= 1,
              "every listed name is found");
    std::vector<std::uint16_t> indices(found);
    fuzzCheck(info->GetAttributeIndices(wmAnyStream, attribute.name.c_str(), nullptr, indices.data(), &found) >= 0,
              "the indices of a name can be fetched");
    fuzzCheck(indices.front() < count, "an index lies in the list");
  }

  // Changes in memory, as a save makes them: a new text, a changed first attribute, a deletion.
  const std::u16string title = u"Fuzzed title";
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(title.data());
  // The length is in bytes and leaves the null out: 12 UTF-16 units make 24 bytes, while stored
  // grows to 26.
  const auto length = static_cast<std::uint32_t>(title.size() * 2);
  std::uint16_t added = 0;
  // A string value comes back as stored, with its terminating null.
  std::vector<std::uint8_t> stored(bytes, bytes + length);
  stored.insert(stored.end(), 2, 0);
  // A refused addition is accepted; only a reported success must show at the index given in added.
  if (info->AddAttribute(0, u"WM/FuzzName", &added, WMT_TYPE_STRING, 0, bytes, length) >= 0) {
    Listed attribute;
    fuzzCheck(attributeAt(*info, added, attribute) && attribute.name == u"WM/FuzzName" && attribute.value == stored,
              "an added attribute is listed with its value");
  }
  // count dates from before the addition, so this runs only if the file itself brought attributes.
  // The type is checked as well, since the old attribute may have held another one.
  if (count > 0 && info->ModifyAttribute(0, 0, WMT_TYPE_STRING, 0, bytes, length) >= 0) {
    Listed attribute;
    fuzzCheck(attributeAt(*info, 0, attribute) && attribute.type == WMT_TYPE_STRING && attribute.value == stored,
              "a modified attribute shows its new value");
  }
  // Counted afresh because the addition may have lengthened the list. The test for before > 0
  // keeps before - 1 from going below zero, and the last attribute is the one deleted.
  std::uint16_t before = 0, after = 0;
  info->GetAttributeCount(0, &before);
  if (before > 0 && info->DeleteAttribute(0, before - 1) >= 0) {
    info->GetAttributeCount(0, &after);
    fuzzCheck(after + 1 == before, "a deleted attribute leaves the list");
  }
  editor->Close();
  return 0;
}
