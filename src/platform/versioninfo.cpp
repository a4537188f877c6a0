/*
 * Finds the version block that an ELF program carries in a section of its own and looks values up
 * in it. Reading goes from the ELF identification to the section table, from there to the
 * section's place in the file, and ends with a copy of the block whose root node has been checked.
 * The size and copy functions each read the file anew and share no state, while the lookups work
 * only on the bytes the caller passes. Positions taken from the file are held against its size,
 * and node lengths against the enclosing node, before they are used.
 */
#include "platform/versioninfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/byteorder.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/versionblock.h"

namespace {

// Where the version block lies in a file.
struct BlockPlace {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// Integers of an ELF file in its own byte order.
class ElfFields {
public:
  explicit ElfFields(bool bigEndian) : bigEndian_(bigEndian) {}
  // The count is the field's width in bytes: 2, 4 or, for the word-sized fields of the 64-bit
  // class, 8.
  std::uint64_t get(const unsigned char* bytes, int count) const {
    return bigEndian_ ? bigEndian(bytes, count) : littleEndian(bytes, count);
  }

private:
  bool bigEndian_;
};

// Field offsets of the ELF header and section header, which differ between the 32- and 64-bit
// classes.
struct ElfLayout {
  // Width of the offset and size fields. The link field has 4 bytes in both classes, so
  // readSection does not use this for it.
  int wordSize;  // 4 or 8
  int headerSize;
  int sectionTableOffset;
  int sectionEntrySizeOffset;
  int sectionCountOffset;
  int namesIndexOffset;
  // As many bytes as readSection takes from each entry. A file may state larger entries, which
  // only widens the step from one to the next.
  int minimumEntrySize;
  int sectionOffsetField;
  int sectionSizeField;
  int sectionLinkField;
};

constexpr ElfLayout elf32{4, 52, 0x20, 0x2E, 0x30, 0x32, 40, 16, 20, 24};
constexpr ElfLayout elf64{8, 64, 0x28, 0x3A, 0x3C, 0x3E, 64, 24, 32, 40};

// A section of this type takes up no bytes in the file, so its offset and size describe nothing
// that could be read.
constexpr std::uint32_t noBitsSection = 8;
// As the index of the names section, this value says that the real one is in the link field of
// section 0.
constexpr std::uint64_t extendedIndex = 0xFFFF;

struct Section {
  std::uint32_t name = 0;
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t link = 0;
};

// Subtracts instead of adding, since offset + size could wrap around in 64 bits. In a file of 100
// bytes, offset 90 with size 10 fits and size 11 does not. The file size must not be negative.
bool fitsFile(std::uint64_t offset, std::uint64_t size, std::int64_t fileSize) {
  return offset <= static_cast<std::uint64_t>(fileSize) && size <= static_cast<std::uint64_t>(fileSize) - offset;
}

// Keeps references to the file and the layout, so both must outlive it. readSection depends on the
// table offset and entry size that findVersionSection takes from the header first.
class ElfReader {
public:
  ElfReader(InputFile& file, const ElfLayout& layout, bool bigEndian)
      : file_(file), layout_(layout), fields_(bigEndian) {}

  std::optional<BlockPlace> findVersionSection() {
    std::vector<unsigned char> header(static_cast<std::size_t>(layout_.headerSize));
    if (!file_.readAt(0, header.data(), layout_.headerSize)) return std::nullopt;
    tableOffset_ = fields_.get(&header[layout_.sectionTableOffset], layout_.wordSize);
    entrySize_ = fields_.get(&header[layout_.sectionEntrySizeOffset], 2);
    std::uint64_t count = fields_.get(&header[layout_.sectionCountOffset], 2);
    std::uint64_t namesIndex = fields_.get(&header[layout_.namesIndexOffset], 2);
    // Offset 0 means that there is no section table. The entry size check also keeps zero out of
    // the division below.
    if (tableOffset_ == 0 || entrySize_ < static_cast<std::uint64_t>(layout_.minimumEntrySize)) return std::nullopt;
    // Files with very many sections keep the real count and index in the first section header.
    Section first;
    if (!readSection(0, first)) return std::nullopt;
    if (count == 0) count = first.size;
    if (namesIndex == extendedIndex) namesIndex = first.link;
    // The division comes first: it bounds the count so that the multiplication after it cannot
    // overflow.
    if (count > static_cast<std::uint64_t>(file_.size()) / entrySize_ ||
        !fitsFile(tableOffset_, count * entrySize_, file_.size()))
      return std::nullopt;
    Section names;
    if (namesIndex >= count || !readSection(namesIndex, names) || names.type == noBitsSection ||
        !fitsFile(names.offset, names.size, file_.size()))
      return std::nullopt;
    // Entry 0 is reserved and describes no real section, so the search begins at 1.
    for (std::uint64_t index = 1; index < count; ++index) {
      Section section;
      if (!readSection(index, section)) return std::nullopt;
      if (section.type == noBitsSection || !hasVersionName(names, section.name)) continue;
      // The first section with the name decides: if it reaches past the end of the file, no later
      // one is tried.
      if (!fitsFile(section.offset, section.size, file_.size())) return std::nullopt;
      return BlockPlace{static_cast<std::int64_t>(section.offset), static_cast<std::int64_t>(section.size)};
    }
    return std::nullopt;
  }

private:
  bool readSection(std::uint64_t index, Section& section) {
    // With the table at 1000 and entries of 64 bytes, section 3 is read from 1192.
    const std::uint64_t position = tableOffset_ + index * entrySize_;
    std::vector<unsigned char> entry(static_cast<std::size_t>(layout_.minimumEntrySize));
    if (!fitsFile(position, entry.size(), file_.size()) ||
        !file_.readAt(static_cast<std::int64_t>(position), entry.data(), static_cast<std::int32_t>(entry.size())))
      return false;
    section.name = static_cast<std::uint32_t>(fields_.get(&entry[0], 4));
    section.type = static_cast<std::uint32_t>(fields_.get(&entry[4], 4));
    section.offset = fields_.get(&entry[layout_.sectionOffsetField], layout_.wordSize);
    section.size = fields_.get(&entry[layout_.sectionSizeField], layout_.wordSize);
    section.link = fields_.get(&entry[layout_.sectionLinkField], 4);
    return true;
  }

  bool hasVersionName(const Section& names, std::uint32_t nameOffset) {
    static constexpr char wanted[] = VELMORA_VERSION_SECTION;  // with its terminating zero
    // The first comparison keeps the subtraction from wrapping. The terminating zero must fit too,
    // as comparing it is what rejects longer names that merely begin with the wanted one.
    if (nameOffset >= names.size || names.size - nameOffset < sizeof wanted) return false;
    char found[sizeof wanted];
    return file_.readAt(static_cast<std::int64_t>(names.offset + nameOffset), found, sizeof found) &&
           std::memcmp(found, wanted, sizeof wanted) == 0;
  }

  InputFile& file_;
  const ElfLayout& layout_;
  ElfFields fields_;
  std::uint64_t tableOffset_ = 0;
  std::uint64_t entrySize_ = 0;
};

std::optional<BlockPlace> findVersionSection(InputFile& file) {
  unsigned char ident[6];
  // The literal is in two pieces because "E" is a hexadecimal digit and would otherwise be taken
  // into the escape.
  if (!file.readAt(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return std::nullopt;
  // Class 1 is 32-bit and 2 is 64-bit; byte order 1 is little-endian and 2 is big-endian.
  const unsigned char elfClass = ident[4], byteOrder = ident[5];
  if ((elfClass != 1 && elfClass != 2) || (byteOrder != 1 && byteOrder != 2)) return std::nullopt;
  ElfReader reader(file, elfClass == 1 ? elf32 : elf64, byteOrder == 2);
  return reader.findVersionSection();
}

// A node of the block: length, value length, type, key, then the value and the child nodes, each
// starting on a 4-byte boundary of the block.
struct Node {
  // One past the node's last byte, without the padding that may follow it.
  std::size_t end = 0;
  std::u16string key;
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  bool isText = false;
  // May lie at or past the end, which means that the node has no children.
  std::size_t childrenStart = 0;
};

// Little-endian whatever the byte order of the ELF file around it. The caller makes sure that two
// bytes are there.
std::uint16_t get16(std::span<const unsigned char> block, std::size_t at) {
  return littleEndian16(&block[at]);
}

std::size_t align4(std::size_t position) { return (position + 3) & ~std::size_t{3}; }

// Reads the node at start, which must end by limit, the end of its parent or of the block. For
// "Translation" at 0, the header takes 6 bytes and the key with its zero 24, so the value is
// aligned from 30 to 32; its 4 bytes end at 36, which is also the node's end, so no children
// follow.
std::optional<Node> readNode(std::span<const unsigned char> block, std::size_t start, std::size_t limit) {
  constexpr std::size_t headerSize = 6;
  if (start > limit || limit - start < headerSize) return std::nullopt;
  const std::uint16_t length = get16(block, start);
  // The lower bound also makes findChild move forward with each node it passes.
  if (length < headerSize || length > limit - start) return std::nullopt;
  Node node;
  node.end = start + length;
  std::size_t at = start + headerSize;
  for (;; at += 2) {
    if (at + 2 > node.end) return std::nullopt;  // a key without its terminating zero
    const char16_t c = get16(block, at);
    if (c == 0) break;
    node.key.push_back(c);
  }
  node.isText = get16(block, start + 4) == 1;
  const std::size_t valueBytes = get16(block, start + 2) * (node.isText ? 2u : 1u);
  node.valueStart = std::min(align4(at + 2), node.end);
  node.valueEnd = node.valueStart + std::min(valueBytes, node.end - node.valueStart);
  node.childrenStart = align4(node.valueStart + valueBytes);
  return node;
}

char16_t foldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool sameKey(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return foldAscii(x) == foldAscii(y);
         });
}

// Looks at direct children only and returns the first match. A broken child ends the search,
// because its length is needed to find the next one.
std::optional<Node> findChild(std::span<const unsigned char> block, const Node& parent, std::u16string_view key) {
  for (std::size_t at = parent.childrenStart; at < parent.end;) {
    const auto child = readNode(block, at, parent.end);
    if (!child) return std::nullopt;
    if (sameKey(child->key, key)) return child;
    // A node's length leaves out the padding after it: when a child ends at 30, the next one
    // starts at 32.
    at = align4(child->end);
  }
  return std::nullopt;
}

// Text stops at the first zero or at the value's end, whichever comes first. A node that has only
// children gives an empty string, not nothing.
std::string valueOf(std::span<const unsigned char> block, const Node& node) {
  if (!node.isText) return std::string(block.begin() + static_cast<std::ptrdiff_t>(node.valueStart),
                                       block.begin() + static_cast<std::ptrdiff_t>(node.valueEnd));
  std::u16string text;
  for (std::size_t at = node.valueStart; at + 2 <= node.valueEnd; at += 2) {
    const char16_t c = get16(block, at);
    if (c == 0) break;
    text.push_back(c);
  }
  return utf16ToAnsi(text);
}

// The version block of a file, checked to start with its root node.
std::optional<std::vector<unsigned char>> readVersionBlock(const std::string& fileName) {
  InputFile file(fileName);
  if (!file.isOpen()) return std::nullopt;
  const auto place = findVersionSection(file);
  unsigned char header[2];
  if (!place || place->size < static_cast<std::int64_t>(sizeof header) ||
      !file.readAt(place->offset, header, sizeof header))
    return std::nullopt;
  // The root node's length is the length of the whole block; the section may be larger, and the
  // rest of it is not read.
  const std::uint32_t length = get16(header, 0);
  if (length > static_cast<std::uint32_t>(place->size)) return std::nullopt;
  std::vector<unsigned char> block(length);
  if (!file.readAt(place->offset, block.data(), static_cast<std::int32_t>(length))) return std::nullopt;
  const auto root = readNode(block, 0, block.size());
  // Compared exactly, unlike the keys of a path, which ignore ASCII case.
  if (!root || root->key != u"VS_VERSION_INFO") return std::nullopt;
  return block;
}

}  // namespace

std::uint32_t GetFileVersionInfoSizeA(const std::string& fileName) {
  const auto block = readVersionBlock(fileName);
  return block ? static_cast<std::uint32_t>(block->size()) : 0;
}

bool GetFileVersionInfoA(const std::string& fileName, std::span<unsigned char> data) {
  const auto block = readVersionBlock(fileName);
  // The block was read again, so it is measured against data here even if the caller asked for its
  // size before.
  if (!block || data.size() < block->size()) return false;
  std::copy(block->begin(), block->end(), data.begin());
  return true;
}

std::optional<std::string> VerQueryValueA(std::span<const unsigned char> block, std::string_view subBlock) {
  auto node = readNode(block, 0, block.size());
  while (node && !subBlock.empty()) {
    const std::size_t slash = subBlock.find('\\');
    const std::string_view key = subBlock.substr(0, slash);
    subBlock = slash == std::string_view::npos ? std::string_view() : subBlock.substr(slash + 1);
    // Empty parts are skipped, so a leading "\" changes nothing and "\" alone stays at the root,
    // whose value is the fixed part.
    if (!key.empty()) node = findChild(block, *node, ansiToUtf16(key));
  }
  if (!node) return std::nullopt;
  return valueOf(block, *node);
}

std::optional<std::string> firstTranslation(std::span<const unsigned char> block) {
  const auto translation = VerQueryValueA(block, "\\VarFileInfo\\Translation");
  if (!translation || translation->size() < 4) return std::nullopt;
  const auto number = [&](int at) {
    return static_cast<unsigned>(littleEndian16(translation->data() + at));
  };
  // Eight digits and the terminating zero. Stored bytes 09 04 E4 04 give 0409 and 04E4, thus
  // "040904E4", which is also how the string table is named.
  char digits[9];
  std::snprintf(digits, sizeof digits, "%04X%04X", number(0), number(2));
  return std::string(digits);
}
