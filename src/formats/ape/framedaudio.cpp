#include "formats/ape/framedaudio.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "formats/id3v2/id3v2skip.h"
#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

constexpr std::int64_t apeFooterSize = 32;
constexpr std::int64_t apeHeaderSize = 32;
constexpr std::uint32_t apeHeaderPresent = 0x80000000u;
constexpr std::int64_t id3v1Size = 128;
constexpr std::string_view lyrics3v2End = "LYRICS200";
constexpr std::string_view lyrics3v1End = "LYRICSEND";
constexpr std::string_view lyrics3Begin = "LYRICSBEGIN";
// A Lyrics3 v2 tag gives its size in six digits in front of its end mark.
constexpr std::int64_t lyrics3v2SizeDigits = 6;
// A Lyrics3 v1 tag has no size: its begin mark lies at most this far in front of its end mark.
constexpr std::int64_t lyrics3v1Largest = 5100 + static_cast<std::int64_t>(lyrics3Begin.size() + lyrics3v1End.size());

// Reads the bytes in front of a position, never those in front of the audio's start.
class TailReader {
public:
  TailReader(InputFile& file, std::int64_t start) : file_(file), start_(start) {}

  std::int64_t start() const { return start_; }
  bool failed() const { return failed_; }
  // The count bytes ending at end, fewer when the start is nearer.
  std::string before(std::int64_t end, std::int64_t count) {
    const std::int64_t from = std::max(start_, end - count);
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(end - from, 0)), '\0');
    if (!bytes.empty() && !file_.readAt(from, bytes.data(), static_cast<std::int32_t>(bytes.size()))) {
      failed_ = true;
      return {};
    }
    return bytes;
  }

private:
  InputFile& file_;
  std::int64_t start_;
  bool failed_ = false;
};

// The size of the APE tag, its header included, that ends at end; 0 when there is none or it would
// reach in front of the audio's start.
std::int64_t apeTagSize(TailReader& reader, std::int64_t end) {
  const std::string footer = reader.before(end, apeFooterSize);
  if (static_cast<std::int64_t>(footer.size()) < apeFooterSize || !footer.starts_with("APETAGEX")) return 0;
  const std::int64_t tagSize = littleEndian32(footer.data() + 12);
  const std::int64_t size = tagSize + ((littleEndian32(footer.data() + 20) & apeHeaderPresent) ? apeHeaderSize : 0);
  return tagSize >= apeFooterSize && size <= end - reader.start() ? size : 0;
}

std::int64_t id3v1TagSize(TailReader& reader, std::int64_t end) {
  const std::string tag = reader.before(end, id3v1Size);
  return static_cast<std::int64_t>(tag.size()) == id3v1Size && tag.starts_with("TAG") ? id3v1Size : 0;
}

// The size of the Lyrics3 tag of either version that ends at end; 0 when there is none.
std::int64_t lyrics3Size(TailReader& reader, std::int64_t end) {
  const auto markSize = lyrics3v2SizeDigits + static_cast<std::int64_t>(lyrics3v2End.size());
  const std::string mark = reader.before(end, markSize);
  if (mark.ends_with(lyrics3v2End) && static_cast<std::int64_t>(mark.size()) == markSize) {
    const std::string digits = mark.substr(0, lyrics3v2SizeDigits);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
    const std::int64_t size = std::stoll(digits) + markSize;
    const auto beginSize = static_cast<std::int64_t>(lyrics3Begin.size());
    if (size < beginSize || size > end - reader.start()) return 0;
    return reader.before(end - size + beginSize, beginSize) == lyrics3Begin ? size : 0;
  }
  if (!mark.ends_with(lyrics3v1End)) return 0;
  const std::string tag = reader.before(end, lyrics3v1Largest);
  const std::size_t begin = tag.rfind(lyrics3Begin);
  return begin == std::string::npos ? 0 : static_cast<std::int64_t>(tag.size() - begin);
}

// Where the tags at the end, none reaching in front of floor, begin; -1 when a read fails.
std::int64_t trailingTagsStart(InputFile& file, std::int64_t floor) {
  TailReader reader(file, floor);
  std::int64_t end = file.size();
  for (;;) {
    std::int64_t size = apeTagSize(reader, end);
    // An ID3v1 tag lies at the very end only, and an APE footer there is taken before it, as the
    // APE tag's own reader takes it.
    if (size == 0 && end == file.size()) size = id3v1TagSize(reader, end);
    if (size == 0) size = lyrics3Size(reader, end);
    if (reader.failed()) return -1;
    if (size == 0) return end;
    end -= size;
  }
}

std::optional<AudioRegion> regionBetween(std::int64_t start, std::int64_t end) {
  if (start < 0 || end < 0) return std::nullopt;
  AudioRegion region;
  addRange(region, start, end - start);
  return region;
}

}  // namespace

std::optional<AudioRegion> id3v2TaggedAudioRegion(InputFile& file) {
  const std::int64_t start = leadingId3v2TagsEnd(file, file.size());
  return regionBetween(start, start < 0 ? -1 : trailingTagsStart(file, start));
}

std::optional<AudioRegion> apeTaggedAudioRegion(InputFile& file) {
  const std::int64_t end = trailingTagsStart(file, 0);
  return regionBetween(end < 0 ? -1 : leadingId3v2TagsEnd(file, end), end);
}
