/*
 * Builds version blocks and small ELF files that carry them, byte by byte, so that a test can
 * choose what a program says about itself. A block starts as a tree of nodes, which
 * encodeVersionNode flattens from the root down, and elfWithSection then wraps the bytes as a
 * named section of a file. The block is little-endian throughout, while the numbers of the ELF
 * file follow the byte order the caller picks.
 */
#include "versionfixture.h"

#include <cstdio>

#include "platform/text.h"

namespace {

// Counts from the start of the buffer, so a node encoded into its own buffer stays aligned only if
// its parent pads before inserting it.
void pad4(Bytes& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

void appendUtf16z(Bytes& out, const std::string& text) {
  for (const char16_t c : ansiToUtf16(text)) appendLittleEndian(out, c, 2);
  appendLittleEndian(out, 0, 2);
}

void appendInteger(Bytes& out, unsigned long long value, int byteCount, ByteOrder order) {
  if (order == ByteOrder::Little)
    appendLittleEndian(out, value, byteCount);
  else
    appendBigEndian(out, value, byteCount);
}

}  // namespace

Bytes encodeVersionNode(const VersionNode& node) {
  Bytes value;
  std::size_t valueLength = node.value.size();
  if (node.isText && !node.value.empty()) {
    appendUtf16z(value, node.value);
    valueLength = value.size() / 2;
  } else if (!node.isText) {
    appendText(value, node.value);
  }
  Bytes out;
  appendLittleEndian(out, 0, 2);  // length, set below
  appendLittleEndian(out, valueLength, 2);
  appendLittleEndian(out, node.isText ? 1 : 0, 2);
  appendUtf16z(out, node.key);
  pad4(out);
  out.insert(out.end(), value.begin(), value.end());
  for (const VersionNode& child : node.children) {
    // Padding goes before a child and not after the last one, so the node's own length ends with
    // its content.
    pad4(out);
    const Bytes encoded = encodeVersionNode(child);
    out.insert(out.end(), encoded.begin(), encoded.end());
  }
  // The total is known only once the children are in. It has two bytes, so a node must stay below
  // 65536 bytes.
  out[0] = static_cast<unsigned char>(out.size() & 0xFF);
  out[1] = static_cast<unsigned char>(out.size() >> 8);
  return out;
}

Bytes versionBlockFixture(std::uint16_t language, std::uint16_t codePage, const VersionStrings& strings,
                          bool withTranslation) {
  char tableName[9];
  // Language 0x0409 and code page 1252 give "040904E4": eight digits and the terminator fill the
  // nine characters.
  std::snprintf(tableName, sizeof tableName, "%04X%04X", language, codePage);
  VersionNode table{tableName, true, "", {}};
  for (const auto& [key, value] : strings) table.children.push_back({key, true, value, {}});

  Bytes fixed;
  // Thirteen fields of 4 bytes, the same for each block: the strings passed in do not change them.
  for (const std::uint32_t field : {0xFEEF04BDu, 0x00010000u, 0x00010000u, 0x00010005u, 0x00010000u,
                                    0x00010005u, 0x3Fu, 0u, 0u, 1u, 0u, 0u, 0u})
    appendLittleEndian(fixed, field, 4);
  VersionNode root{"VS_VERSION_INFO", false, std::string(fixed.begin(), fixed.end()), {}};
  root.children.push_back({"StringFileInfo", true, "", {table}});
  if (withTranslation) {
    Bytes translation;
    appendLittleEndian(translation, language, 2);
    appendLittleEndian(translation, codePage, 2);
    VersionNode var{"Translation", false, std::string(translation.begin(), translation.end()), {}};
    root.children.push_back({"VarFileInfo", true, "", {var}});
  }
  return encodeVersionNode(root);
}

Bytes elfWithSection(const std::string& sectionName, const Bytes& content, ElfClass elfClass, ByteOrder order) {
  const bool is64 = elfClass == ElfClass::Elf64;
  const int word = is64 ? 8 : 4;
  const std::size_t headerSize = is64 ? 64 : 52, entrySize = is64 ? 64 : 40;
  // The explicit count keeps the zero bytes, at which a plain literal would end. The names then
  // start at 1 and 11, the offsets used in the section table below.
  const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
  const std::size_t namesOffset = headerSize;
  // Rounds up to a multiple of 8: a 64-byte header and 28 bytes of names end at 92, so the content
  // starts at 96.
  const std::size_t contentOffset = (namesOffset + names.size() + 7) / 8 * 8;
  const std::size_t tableOffset = (contentOffset + content.size() + 7) / 8 * 8;

  Bytes out = {0x7F, 'E', 'L', 'F', static_cast<unsigned char>(is64 ? 2 : 1),
               static_cast<unsigned char>(order == ByteOrder::Little ? 1 : 2), 1};
  out.resize(16, 0);
  appendInteger(out, 2, 2, order);     // executable
  appendInteger(out, 62, 2, order);    // machine
  appendInteger(out, 1, 4, order);     // version
  appendInteger(out, 0, word, order);  // entry
  appendInteger(out, 0, word, order);  // program headers
  appendInteger(out, tableOffset, word, order);
  appendInteger(out, 0, 4, order);  // flags
  appendInteger(out, headerSize, 2, order);
  appendInteger(out, 0, 2, order);
  appendInteger(out, 0, 2, order);
  appendInteger(out, entrySize, 2, order);
  appendInteger(out, 3, 2, order);  // sections: none, names, content
  appendInteger(out, 1, 2, order);  // index of the name table
  appendText(out, names);
  out.resize(contentOffset, 0);
  out.insert(out.end(), content.begin(), content.end());
  out.resize(tableOffset, 0);

  const auto section = [&](std::uint32_t name, std::uint32_t type, std::size_t offset, std::size_t size) {
    appendInteger(out, name, 4, order);
    appendInteger(out, type, 4, order);
    appendInteger(out, 0, word, order);  // flags
    appendInteger(out, 0, word, order);  // address
    appendInteger(out, offset, word, order);
    appendInteger(out, size, word, order);
    appendInteger(out, 0, 4, order);  // link
    appendInteger(out, 0, 4, order);  // info
    appendInteger(out, 1, word, order);
    appendInteger(out, 0, word, order);
  };
  // ELF reserves the first entry of the table as an empty one.
  section(0, 0, 0, 0);
  section(1, 3, namesOffset, names.size());
  section(11, 1, contentOffset, content.size());
  return out;
}

std::string writeVersionedProgram(const TempFolder& folder, const std::string& name, const Bytes& block) {
  const std::string path = folder.file(name);
  writeBytes(path, elfWithSection(".vs_version_info", block));
  return path;
}
