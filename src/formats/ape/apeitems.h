// The items of an APE tag as a list: each one's flags, key and value bytes, written back exactly as
// they were read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The items of a file's tag: their bytes as they lie between header and footer, their count, and the
// version of the footer (0 when the file has no tag).
struct ApeTagItems {
  std::uint32_t version = 0;
  std::uint32_t count = 0;
  std::string bytes;
};

struct ApeItem {
  std::uint32_t flags = 0;
  std::string key;
  std::string value;

  // Bits 1 and 2 tell text (UTF-8), binary data and external locators apart.
  bool isText() const { return (flags & 6u) == 0; }
};

// Nothing unless exactly count items fill the bytes.
std::optional<std::vector<ApeItem>> parseApeItems(std::string_view bytes, std::uint32_t count);
std::string apeItemsBytes(const std::vector<ApeItem>& items);
