#include "formats/common/audioregion.h"

#include <xxhash.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/inputfile.h"

namespace {

// Large enough that a region of many small stretches (the page bodies of an Ogg stream) costs few
// reads, small enough to stay in the processor's second-level cache while it is hashed (1 MiB blocks
// took longer, side by side).
constexpr std::int64_t blockSize = 256 << 10;

struct StateDeleter {
  void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The file read in blocks from the start of a stretch on, so that the stretches lying close behind
// one another come out of one read.
class BlockReader {
public:
  explicit BlockReader(InputFile& file) : file_(file), block_(static_cast<std::size_t>(blockSize)) {}

  // The bytes at position, as many as the block holds of count (at least one); empty on a failed read.
  std::pair<const std::uint8_t*, std::int64_t> at(std::int64_t position, std::int64_t count) {
    if (position < start_ || position >= start_ + held_) {
      const auto wanted = static_cast<std::int32_t>(std::min(blockSize, file_.size() - position));
      if (wanted <= 0 || !file_.readAt(position, block_.data(), wanted)) return {nullptr, 0};
      start_ = position;
      held_ = wanted;
    }
    const std::int64_t offset = position - start_;
    return {block_.data() + offset, std::min(count, held_ - offset)};
  }

private:
  InputFile& file_;
  std::vector<std::uint8_t> block_;
  std::int64_t start_ = 0;
  std::int64_t held_ = 0;
};

}  // namespace

void addRange(AudioRegion& region, std::int64_t position, std::int64_t length) {
  if (length <= 0) return;
  if (!region.empty() && region.back().end() == position) region.back().length += length;
  else region.push_back({position, length});
}

std::optional<std::uint64_t> regionChecksum(InputFile& file, const AudioRegion& region) {
  const std::unique_ptr<XXH3_state_t, StateDeleter> state(XXH3_createState());
  if (!state || XXH3_64bits_reset(state.get()) != XXH_OK) return std::nullopt;
  BlockReader reader(file);
  for (const ByteRange& range : region) {
    if (range.position < 0 || range.length < 0 || range.end() > file.size()) return std::nullopt;
    for (std::int64_t done = 0; done < range.length;) {
      const auto [bytes, count] = reader.at(range.position + done, range.length - done);
      if (count <= 0) return std::nullopt;
      XXH3_64bits_update(state.get(), bytes, static_cast<std::size_t>(count));
      done += count;
    }
  }
  return XXH3_64bits_digest(state.get());
}
