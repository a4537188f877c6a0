// Builds a version-information block in the usual VS_VERSIONINFO layout at compile time, so that a
// program can carry its version strings in a section of its own (read back by versioninfo.h).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The ELF section that holds a program's version block.
#define VELMORA_VERSION_SECTION ".vs_version_info"

struct VersionString {
  std::u16string_view key;
  std::u16string_view value;
};

struct VersionResource {
  std::array<std::uint16_t, 4> fileVersion{};
  std::array<std::uint16_t, 4> productVersion{};
  std::uint16_t language = 0;
  std::uint16_t codePage = 0;
  std::span<const VersionString> strings;
};

namespace versionblock {

using Block = std::vector<unsigned char>;

constexpr void put16(Block& out, std::uint32_t value) {
  out.push_back(static_cast<unsigned char>(value & 0xFF));
  out.push_back(static_cast<unsigned char>((value >> 8) & 0xFF));
}

constexpr void put32(Block& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

constexpr void align4(Block& out) {
  while (out.size() % 4 != 0) out.push_back(0);
}

constexpr void putText(Block& out, std::u16string_view text) {
  for (const char16_t c : text) put16(out, c);
  put16(out, 0);
}

// Header and key of a node; its length is filled in by endNode once its value and children follow.
constexpr std::size_t beginNode(Block& out, std::u16string_view key, std::uint16_t valueLength,
                                std::uint16_t type) {
  align4(out);
  const std::size_t start = out.size();
  put16(out, 0);
  put16(out, valueLength);
  put16(out, type);
  putText(out, key);
  align4(out);
  return start;
}

constexpr void endNode(Block& out, std::size_t start) {
  const std::size_t length = out.size() - start;
  out[start] = static_cast<unsigned char>(length & 0xFF);
  out[start + 1] = static_cast<unsigned char>((length >> 8) & 0xFF);
}

constexpr std::uint32_t versionHigh(const std::array<std::uint16_t, 4>& v) {
  return (std::uint32_t{v[0]} << 16) | v[1];
}
constexpr std::uint32_t versionLow(const std::array<std::uint16_t, 4>& v) {
  return (std::uint32_t{v[2]} << 16) | v[3];
}

// Language and code page as eight upper-case hexadecimal digits, the name of the string table.
constexpr std::array<char16_t, 8> translationKey(std::uint16_t language, std::uint16_t codePage) {
  constexpr std::u16string_view digits = u"0123456789ABCDEF";
  const std::uint32_t both = (std::uint32_t{language} << 16) | codePage;
  std::array<char16_t, 8> key{};
  for (int i = 0; i < 8; ++i) key[static_cast<std::size_t>(i)] = digits[(both >> (28 - 4 * i)) & 0xF];
  return key;
}

}  // namespace versionblock

constexpr std::vector<unsigned char> buildVersionBlock(const VersionResource& resource) {
  using namespace versionblock;
  constexpr std::uint16_t binary = 0, text = 1;
  Block out;
  const std::size_t root = beginNode(out, u"VS_VERSION_INFO", 52, binary);
  put32(out, 0xFEEF04BD);  // signature
  put32(out, 0x00010000);  // structure version
  put32(out, versionHigh(resource.fileVersion));
  put32(out, versionLow(resource.fileVersion));
  put32(out, versionHigh(resource.productVersion));
  put32(out, versionLow(resource.productVersion));
  put32(out, 0x3F);  // flags mask
  put32(out, 0);     // flags
  put32(out, 0);     // operating system: none of those the layout names
  put32(out, 1);     // file type: application
  put32(out, 0);     // subtype
  put32(out, 0);     // date, high
  put32(out, 0);     // date, low

  const std::size_t stringInfo = beginNode(out, u"StringFileInfo", 0, text);
  const auto key = translationKey(resource.language, resource.codePage);
  const std::size_t table = beginNode(out, std::u16string_view(key.data(), key.size()), 0, text);
  for (const VersionString& entry : resource.strings) {
    // An empty string has no value at all, not a lone terminating zero.
    const auto length = static_cast<std::uint16_t>(entry.value.empty() ? 0 : entry.value.size() + 1);
    const std::size_t node = beginNode(out, entry.key, length, text);
    if (!entry.value.empty()) putText(out, entry.value);
    endNode(out, node);
  }
  endNode(out, table);
  endNode(out, stringInfo);

  const std::size_t varInfo = beginNode(out, u"VarFileInfo", 0, text);
  const std::size_t translation = beginNode(out, u"Translation", 4, binary);
  put16(out, resource.language);
  put16(out, resource.codePage);
  endNode(out, translation);
  endNode(out, varInfo);
  endNode(out, root);
  return out;
}
