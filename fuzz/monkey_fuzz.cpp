// The Monkey's Audio header reader (ID3v2 in front, both header layouts) on one arbitrary file.
#include <cmath>
#include <cstdint>

#include "analysis/apeinfo.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static TMonkey monkey;
  const bool valid = monkey.ReadFile(file.hold(data, size));
  fuzzCheck(valid == monkey.IsValid(), "the result is the validity");
  fuzzCheck(std::isfinite(monkey.Duration()), "the play time is a number");
  if (valid)
    fuzzCheck(monkey.Channels() > 0 && monkey.SampleRate() > 0 && monkey.BitsPerSample() > 0 && monkey.Duration() >= 0,
              "a valid header has channels, a sample rate and bits per sample");
  return 0;
}
