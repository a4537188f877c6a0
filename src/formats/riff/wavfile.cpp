/*
 * Gets the play time from the chunks' numbers without decoding sound, and the panel texts from
 * LIST chunks of type INFO, each read whole and then walked entry by entry. Both work on the form
 * readChunkForm made, and answer missing or unreadable chunks with 0 or empty fields.
 */
#include "formats/riff/wavfile.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/byteorder.h"
#include "platform/inputfile.h"
#include "platform/text.h"

namespace {

// An INFO list larger than this holds more than texts; it is not read.
constexpr std::int64_t largestInfoList = 1 << 20;

std::string* infoField(audiotag& tag, std::string_view id) {
  if (id == "INAM") return &tag.Title;
  if (id == "IART") return &tag.Artist;
  if (id == "IPRD") return &tag.Album;
  if (id == "ICMT") return &tag.Comment;
  if (id == "ICRD") return &tag.Year;
  if (id == "IGNR") return &tag.Genre;
  if (id == "ITRK" || id == "IPRT") return &tag.Track;
  if (id == "ICOP") return &tag.Copyright;
  return nullptr;
}

// The text up to its first zero byte, as the software that wrote it meant it.
std::string infoText(std::string_view bytes) { return trimText(eightBitToAnsi(bytes.substr(0, bytes.find('\0')))); }

}  // namespace

double wavDuration(InputFile& file, const ChunkForm& form) {
  const Chunk* format = form.find("fmt ");
  const Chunk* data = form.find("data");
  std::array<unsigned char, 12> bytes{};
  if (!format || !data || format->size < 12 ||
      !file.readAt(format->dataPosition(), bytes.data(), static_cast<std::int32_t>(bytes.size())))
    return 0;
  const std::uint32_t bytesPerSecond = littleEndian32(bytes.data() + 8);
  // 1764000 data bytes at 176400 per second (44100 Hz, 16-bit stereo) give 10 s.
  return bytesPerSecond == 0 ? 0 : static_cast<double>(data->size) / bytesPerSecond;
}

audiotag wavInfoFields(InputFile& file, const ChunkForm& form) {
  audiotag tag;
  for (const Chunk& list : form.chunks) {
    if (list.id != "LIST" || list.size < 4 || list.size > largestInfoList) continue;
    std::string bytes(static_cast<std::size_t>(list.size), '\0');
    if (!file.readAt(list.dataPosition(), bytes.data(), static_cast<std::int32_t>(bytes.size()))) continue;
    if (bytes.compare(0, 4, "INFO") != 0) continue;
    // Entries follow the 4-byte list type: one at 4 with 5 bytes of text puts the next at 4 + 8 +
    // 5 + 1 = 18.
    for (std::size_t at = 4; at + 8 <= bytes.size();) {
      const std::string_view id = std::string_view(bytes).substr(at, 4);
      const std::uint32_t size = littleEndian32(bytes.data() + at + 4);
      // The loop condition keeps this subtraction from wrapping. An entry that overruns the list
      // ends its walk, and the texts already found stay.
      if (size > bytes.size() - at - 8) break;
      if (std::string* field = infoField(tag, id); field && field->empty())
        *field = infoText(std::string_view(bytes).substr(at + 8, size));
      at += 8 + size + (size & 1);
    }
  }
  // Waits until all lists are read, as ITRK and IPRT compete for the field; the clamp keeps a
  // negative number from turning into a huge unsigned one.
  if (!tag.Track.empty()) tag.Track = trackText(static_cast<std::uint32_t>(std::max(0, trackNumberOfTagText(tag.Track))));
  return tag;
}
