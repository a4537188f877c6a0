/*
 * Walks the pages behind a leading ID3v2 tag, counting the packets that end in the first page's
 * stream; once the header packets are through, its further segments join the region.
 */
#include "formats/ogg/oggaudio.h"

#include <algorithm>

#include "formats/id3v2/id3v2skip.h"
#include "formats/ogg/oggpages.h"

std::optional<AudioRegion> oggAudioRegion(InputFile& file, int headerPackets) {
  AudioRegion region;
  std::int64_t at = leadingId3v2Size(file);
  int headerPacketsRead = 0;
  std::optional<std::uint32_t> serial;
  OggPage page;
  for (; at < file.size(); at = page.end()) {
    if (!readOggPage(file, at, page)) {
      addRange(region, at, file.size() - at);
      break;
    }
    if (!serial) serial = page.serial;
    std::int64_t segment = at + page.headerSize();
    for (int i = 0; i < page.segmentCount; ++i) {
      // A lacing value below 255 ends a packet: 255, 255, 10 is one packet of 520 bytes.
      const std::int64_t length = std::min<std::int64_t>(page.lacing[i], file.size() - segment);
      // The segment that ends the last header packet is the header's.
      if (page.serial != *serial || headerPacketsRead == headerPackets) addRange(region, segment, length);
      else if (page.lacing[i] < 255) ++headerPacketsRead;
      segment += page.lacing[i];
    }
  }
  return region;
}
