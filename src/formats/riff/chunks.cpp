/*
 * Walks a WAV or AIFF file from its header and records where each chunk lies, reading no contents
 * but those of ds64. The form's byte order decides how 32-bit sizes are read here and how
 * chunkHeader writes one. Damage still returns what was found before it, so a caller must look at
 * the damaged flag before it rewrites a file.
 */
#include "formats/riff/chunks.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/inputfile.h"

namespace {

constexpr std::int64_t headerSize = 8;
constexpr std::uint32_t sizeInLargeForm = 0xFFFFFFFF;

// The 64-bit sizes of an RF64 form: its own, and that of its data chunk.
struct LargeSizes {
  std::int64_t form = 0;
  std::int64_t data = 0;
};

// Expects ds64 as the very first chunk, at byte 12: its header, then the form's size at 20 and the
// data chunk's at 28.
std::optional<LargeSizes> readDs64(InputFile& file) {
  std::array<unsigned char, 24> bytes{};
  if (!file.readAt(12, bytes.data(), static_cast<std::int32_t>(bytes.size()))) return std::nullopt;
  if (std::memcmp(bytes.data(), "ds64", 4) != 0 || littleEndian32(bytes.data() + 4) < 16) return std::nullopt;
  return LargeSizes{static_cast<std::int64_t>(littleEndian64(bytes.data() + 8) & INT64_MAX),
                    static_cast<std::int64_t>(littleEndian64(bytes.data() + 16) & INT64_MAX)};
}

}  // namespace

const Chunk* ChunkForm::find(std::string_view id) const {
  for (const Chunk& chunk : chunks)
    if (chunk.id == id) return &chunk;
  return nullptr;
}

std::optional<ChunkForm> readChunkForm(InputFile& file) {
  std::array<unsigned char, 12> header{};
  if (!file.readAt(0, header.data(), static_cast<std::int32_t>(header.size()))) return std::nullopt;
  const std::string id(reinterpret_cast<const char*>(header.data()), 4);
  ChunkForm form;
  form.formType.assign(reinterpret_cast<const char*>(header.data()) + 8, 4);
  form.bigEndian = id == "FORM";
  form.largeForm = id == "RF64" || id == "BW64";
  const bool riff = id == "RIFF" || form.largeForm;
  if (!(riff && form.formType == "WAVE") && !(form.bigEndian && (form.formType == "AIFF" || form.formType == "AIFC")))
    return std::nullopt;
  const auto size32 = [&](const unsigned char* bytes) {
    return form.bigEndian ? bigEndian32(bytes) : littleEndian32(bytes);
  };
  std::optional<LargeSizes> large;
  if (form.largeForm) {
    large = readDs64(file);
    if (!large) {
      // Without ds64 the sizes are unknown, so the form comes back with no chunks; it is not none,
      // because the kind was recognised.
      form.damaged = true;
      return form;
    }
  }
  // The stored size leaves out the first 8 bytes: 36 in the header puts the end at 44.
  form.end = headerSize + (large ? large->form : std::int64_t{size32(header.data() + 4)});
  if (form.end > file.size()) form.damaged = true;
  const std::int64_t limit = std::min(form.end, file.size());
  std::int64_t position = 12;
  while (position < limit) {
    std::array<unsigned char, headerSize> bytes{};
    if (limit - position < headerSize || !file.readAt(position, bytes.data(), headerSize)) {
      form.damaged = true;
      break;
    }
    Chunk chunk;
    chunk.id.assign(reinterpret_cast<const char*>(bytes.data()), 4);
    chunk.position = position;
    const std::uint32_t size = size32(bytes.data() + 4);
    // Only the marker hands the size over to ds64; a data chunk with a real 32-bit size keeps it.
    chunk.size = large && chunk.id == "data" && size == sizeInLargeForm ? large->data : std::int64_t{size};
    const std::int64_t dataEnd = chunk.dataPosition() + chunk.size;
    if (dataEnd > limit) {
      form.damaged = true;
      // A recording cut short still plays up to where the file ends.
      if (chunk.id == "data" || chunk.id == "SSND") {
        // At least the 8 header bytes were there, so this is never negative; wavDuration then
        // counts just the sound present.
        chunk.size = limit - chunk.dataPosition();
        chunk.end = limit;
        form.chunks.push_back(chunk);
      }
      break;
    }
    // The pad byte of the last chunk is often missing at the end of the form.
    chunk.end = std::min(dataEnd + (chunk.size & 1), limit);
    form.chunks.push_back(chunk);
    // Five data bytes behind a header at 12 end at 25; the pad byte makes the next chunk start at
    // 26.
    position = chunk.end;
  }
  return form;
}

std::string chunkHeader(const ChunkForm& form, std::string_view id, std::uint32_t size) {
  std::string header(id);
  if (form.bigEndian)
    appendBigEndian32(header, size);
  else
    appendLittleEndian32(header, size);
  return header;
}
