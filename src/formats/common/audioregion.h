// Where the audio of a file lies: the bytes a change of its tag must leave exactly as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class InputFile;

struct ByteRange {
  std::int64_t position = 0;
  std::int64_t length = 0;

  std::int64_t end() const { return position + length; }
  bool operator==(const ByteRange&) const = default;
};

// The stretches of the file that hold its audio, in file order, none overlapping; their bytes taken
// one after the other are what stays the same across a save.
using AudioRegion = std::vector<ByteRange>;

// Appends a stretch, joining it to the last one when they touch; empty stretches are left out.
void addRange(AudioRegion& region, std::int64_t position, std::int64_t length);

// The XXH3 64-bit checksum of the region's bytes, taken one after the other; nothing when a read
// fails or the region reaches past the end of the file.
std::optional<std::uint64_t> regionChecksum(InputFile& file, const AudioRegion& region);
