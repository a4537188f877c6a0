/*
 * Turns the item bytes of an APE tag into a list and back, each item being a little-endian value
 * size, flags, the key, a zero byte and the value.
 */
#include "formats/ape/apeitems.h"

#include "platform/byteorder.h"

std::optional<std::vector<ApeItem>> parseApeItems(std::string_view bytes, std::uint32_t count) {
  std::vector<ApeItem> items;
  std::size_t position = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (bytes.size() - position < 8) return std::nullopt;
    const auto* sizes = reinterpret_cast<const unsigned char*>(bytes.data() + position);
    const std::uint32_t valueSize = littleEndian32(sizes);
    const std::size_t keyEnd = bytes.find('\0', position + 8);
    // Comparing the size with what is left, instead of adding it first, keeps a huge value size
    // from overflowing the position.
    if (keyEnd == std::string_view::npos || valueSize > bytes.size() - keyEnd - 1) return std::nullopt;
    items.push_back({littleEndian32(sizes + 4), std::string(bytes.substr(position + 8, keyEnd - position - 8)),
                     std::string(bytes.substr(keyEnd + 1, valueSize))});
    // Key "Year" with a 4-byte value takes 8 + 4 + 1 + 4 = 17 bytes.
    position = keyEnd + 1 + valueSize;
  }
  if (position != bytes.size()) return std::nullopt;
  return items;
}

std::string apeItemsBytes(const std::vector<ApeItem>& items) {
  std::string bytes;
  for (const ApeItem& item : items) {
    appendLittleEndian32(bytes, static_cast<std::uint32_t>(item.value.size()));
    appendLittleEndian32(bytes, item.flags);
    bytes += item.key;
    bytes += '\0';
    bytes += item.value;
  }
  return bytes;
}
