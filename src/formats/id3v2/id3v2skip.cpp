#include "formats/id3v2/id3v2skip.h"

#include <cstring>

std::int32_t leadingId3v2Size(InputFile& file) {
  std::uint8_t header[10] = {};
  if (!file.seek(0)) return 0;
  file.read(header, sizeof header);
  if (std::memcmp(header, "ID3", 3) != 0) return 0;
  std::int32_t size = 10 + (header[6] << 21) + (header[7] << 14) + (header[8] << 7) + header[9];
  if (header[5] & 0x10) size += 10;
  return size > file.size() ? 0 : size;
}
