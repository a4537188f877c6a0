/*
 * Measures ID3v2 tags from their ten-byte headers; the walk over consecutive tags ends because
 * each one found moves it on by at least ten bytes.
 */
#include "formats/id3v2/id3v2skip.h"

#include <algorithm>
#include <cstring>

std::int32_t leadingId3v2Size(InputFile& file) { return std::max(id3v2SizeAt(file, 0), 0); }

std::int32_t id3v2SizeAt(InputFile& file, std::int64_t position) {
  std::uint8_t header[10] = {};
  if (!file.seek(position) || file.read(header, sizeof header) < 0) return -1;
  if (std::memcmp(header, "ID3", 3) != 0) return 0;
  // Size bytes 0, 0, 2, 1 give 10 + 256 + 1 = 267, or 277 with a footer.
  std::int32_t size = 10 + (header[6] << 21) + (header[7] << 14) + (header[8] << 7) + header[9];
  if (header[5] & 0x10) size += 10;
  return size > file.size() - position ? 0 : size;
}

std::int64_t leadingId3v2TagsEnd(InputFile& file) {
  std::int64_t end = 0;
  for (;;) {
    const std::int32_t size = id3v2SizeAt(file, end);
    if (size <= 0) return size < 0 ? -1 : end;
    end += size;
  }
}
