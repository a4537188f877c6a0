/*
 * Takes a play time and panel texts out of the chunks readChunkForm has located, so the form must
 * come from the same file. Texts are matched to fields by chunk identifier. What is absent or
 * cannot be read gives 0 or an empty field, not an error.
 */
#include "formats/riff/aifffile.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/byteorder.h"
#include "platform/inputfile.h"
#include "platform/text.h"

namespace {

// A text chunk larger than this is not a text to show.
constexpr std::int64_t largestText = 64 << 10;

std::string* textField(audiotag& tag, std::string_view id) {
  if (id == "NAME") return &tag.Title;
  if (id == "AUTH") return &tag.Artist;
  if (id == "ANNO") return &tag.Comment;
  if (id == "(c) ") return &tag.Copyright;
  return nullptr;
}

}  // namespace

double extendedToDouble(const unsigned char* bytes) {
  const int exponent = ((bytes[0] & 0x7F) << 8) | bytes[1];
  const std::uint64_t mantissa = bigEndian64(bytes + 2);
  if ((bytes[0] & 0x80) || exponent == 0x7FFF || mantissa == 0) return 0;
  // The mantissa keeps its leading 1 as a real bit, hence the 63 beside the bias 16383. 44100 has
  // exponent 16398 and mantissa 44100 * 2^48, so the scale is 2^-48.
  return std::ldexp(static_cast<double>(mantissa), exponent - 16383 - 63);
}

double aiffDuration(InputFile& file, const ChunkForm& form) {
  const Chunk* common = form.find("COMM");
  std::array<unsigned char, 18> bytes{};
  if (!common || common->size < 18 ||
      !file.readAt(common->dataPosition(), bytes.data(), static_cast<std::int32_t>(bytes.size())))
    return 0;
  const double rate = extendedToDouble(bytes.data() + 8);
  return rate > 0 ? bigEndian32(bytes.data() + 2) / rate : 0;
}

audiotag aiffTextFields(InputFile& file, const ChunkForm& form) {
  audiotag tag;
  for (const Chunk& chunk : form.chunks) {
    std::string* field = textField(tag, chunk.id);
    // The first text that is not empty wins: a NAME trimmed to nothing leaves the field open to a
    // later one.
    if (!field || !field->empty() || chunk.size > largestText) continue;
    std::string bytes(static_cast<std::size_t>(chunk.size), '\0');
    if (file.readAt(chunk.dataPosition(), bytes.data(), static_cast<std::int32_t>(bytes.size())))
      *field = trimText(eightBitToAnsi(std::string_view(bytes).substr(0, bytes.find('\0'))));
  }
  return tag;
}
