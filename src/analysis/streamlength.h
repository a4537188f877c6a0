// The length of a stream as its header states it: a count of samples at a rate.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

class InputFile;

struct StreamLength {
  std::uint64_t samples = 0;
  std::uint32_t sampleRate = 0;

  double seconds() const { return sampleRate > 0 ? static_cast<double>(samples) / sampleRate : 0; }
};

// A reader of one format's header: nothing when the file holds no header of it or the header
// states no length.
using StreamLengthReader = std::optional<StreamLength> (*)(InputFile& file);

// The play time in seconds the reader finds in the file; 0 when the file cannot be opened or the
// reader finds nothing.
double playTimeOf(const std::string& fileName, StreamLengthReader reader);
