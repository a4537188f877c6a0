/*
 * Decodes UTF-16 text from raw bytes, settling the byte order first and then reading pair by pair.
 */
#include "platform/byteorder.h"

std::u16string utf16Units(ByteSpan bytes, bool bigEndianOrder, bool honourByteOrderMark) {
  std::u16string units;
  std::size_t start = 0;
  if (honourByteOrderMark && bytes.size() >= 2) {
    if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
      bigEndianOrder = false;
      start = 2;
    } else if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
      bigEndianOrder = true;
      start = 2;
    }
  }
  // FF FE 41 00 with the mark honoured starts at 2 and yields "A".
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(bigEndianOrder ? bigEndian16(&bytes[i]) : littleEndian16(&bytes[i]));
    if (unit == 0) break;
    units += unit;
  }
  return units;
}
