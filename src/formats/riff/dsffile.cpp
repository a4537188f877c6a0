#include "formats/riff/dsffile.h"

#include <algorithm>

#include <array>
#include <cstring>

#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

constexpr std::int64_t dsdChunkSize = 28;
constexpr std::int64_t formatChunkSize = 52;
constexpr std::int64_t dataHeaderSize = 12;
constexpr std::int64_t formatPosition = dsdChunkSize;
constexpr std::int64_t dataPosition = formatPosition + formatChunkSize;

// The header chunks as they lie at the start of the file.
using DsfHeader = std::array<unsigned char, dataPosition + dataHeaderSize>;

std::optional<ContainerLayout> dsfLayout(InputFile& file) {
  DsfHeader header{};
  if (!file.readAt(0, header.data(), static_cast<std::int32_t>(header.size())) ||
      std::memcmp(header.data(), "DSD ", 4) != 0)
    return std::nullopt;
  const unsigned char* format = header.data() + formatPosition;
  const unsigned char* data = header.data() + dataPosition;
  const auto metadata = static_cast<std::int64_t>(littleEndian64(header.data() + 20) & INT64_MAX);
  // A size past what a file can hold is damage; kept from overflowing the end computed from it.
  const auto dataSize = std::min(static_cast<std::int64_t>(littleEndian64(data + 4) & INT64_MAX),
                                 INT64_MAX - dataPosition);
  const std::int64_t dataEnd = dataPosition + dataSize;
  ContainerLayout layout;
  layout.damaged = littleEndian64(header.data() + 4) != dsdChunkSize ||
                   static_cast<std::int64_t>(littleEndian64(header.data() + 12)) != file.size() ||
                   std::memcmp(format, "fmt ", 4) != 0 || littleEndian64(format + 4) != formatChunkSize ||
                   std::memcmp(data, "data", 4) != 0 || dataSize < dataHeaderSize || dataEnd > file.size() ||
                   (metadata != 0 && (metadata < dataEnd || metadata > file.size()));
  if (layout.damaged) return layout;
  addRange(layout.audio, dataPosition + dataHeaderSize, dataSize - dataHeaderSize);
  const std::uint32_t rate = littleEndian32(format + 28);
  if (rate > 0) layout.duration = static_cast<double>(littleEndian64(format + 36)) / rate;
  if (metadata != 0) layout.tag = ID3v2Location{metadata, file.size() - metadata};
  return layout;
}

// Everything up to the tag, then the tag at the metadata offset (the end of the file when there was
// none); the file size and the offset in the "DSD " chunk follow.
bool copyDsfWithTag(InputFile& source, ReplacementFile& replacement, std::optional<std::string_view> tag) {
  const auto layout = dsfLayout(source);
  if (!layout || layout->damaged) return false;
  const std::int64_t tagPosition = layout->tag ? layout->tag->start : source.size();
  std::string header = "DSD ";
  appendLittleEndian64(header, dsdChunkSize);
  appendLittleEndian64(header, static_cast<std::uint64_t>(tagPosition + (tag ? static_cast<std::int64_t>(tag->size()) : 0)));
  appendLittleEndian64(header, tag ? static_cast<std::uint64_t>(tagPosition) : 0);
  return replacement.write(header.data(), static_cast<std::int32_t>(header.size())) &&
         replacement.copyFrom(source, dsdChunkSize, tagPosition - dsdChunkSize) &&
         (!tag || replacement.write(tag->data(), static_cast<std::int32_t>(tag->size())));
}

}  // namespace

const TagContainer& dsfContainer() {
  static const TagContainer container{dsfLayout, copyDsfWithTag};
  return container;
}
