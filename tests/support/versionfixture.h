// Version blocks (VS_VERSIONINFO layout) and ELF files that carry them, built by hand for tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "testfiles.h"

// One node of a version block: its value is text (UTF-8 here, UTF-16 in the block) or bytes.
struct VersionNode {
  std::string key;
  bool isText = true;
  std::string value;  // text, or the raw bytes of a binary value
  std::vector<VersionNode> children;
};

Bytes encodeVersionNode(const VersionNode& node);

using VersionStrings = std::vector<std::pair<std::string, std::string>>;

// A whole block: fixed part with the given file version, one string table named after the
// translation, and the translation itself (left out when withTranslation is false).
Bytes versionBlockFixture(std::uint16_t language, std::uint16_t codePage, const VersionStrings& strings,
                          bool withTranslation = true);

enum class ElfClass { Elf32, Elf64 };
enum class ByteOrder { Little, Big };

// A minimal ELF file: header, a name table and one section of the given name and content.
Bytes elfWithSection(const std::string& sectionName, const Bytes& content, ElfClass elfClass = ElfClass::Elf64,
                     ByteOrder order = ByteOrder::Little);

// The ELF file written into a folder; its path.
std::string writeVersionedProgram(const TempFolder& folder, const std::string& name, const Bytes& block);
