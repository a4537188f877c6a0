// MPEG audio analysis (tags, frame search in the two windows, Xing and VBRI) on one arbitrary file.
#include <cmath>
#include <cstdint>

#include "analysis/mpegaudio.h"
#include "fuzzfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  // The analyser is reused, so results of the previous file must not show through when this one
  // has no frame.
  static TMPEGaudio mpeg;
  const bool read = mpeg.ReadFile(file.hold(data, size));
  fuzzCheck(read == (size >= 128), "a file in memory is read exactly when the ID3v1 area exists");
  const double duration = mpeg.Duration();
  fuzzCheck(std::isfinite(duration), "the play time is a number");
  const MpegFrameInfo& frame = mpeg.FirstFrame();
  // Without a frame, tags found in the file must be dropped too. The return keeps the header
  // checks below from running on an empty frame.
  if (!frame.Present) {
    fuzzCheck(duration == 0 && !mpeg.VBRHeader().Present && !mpeg.ID3v2Tag().Exists() && !mpeg.ID3v1Tag().Exists(),
              "without a frame everything is reset");
    return 0;
  }
  // These index values are the reserved ones of an MPEG audio header, plus bit rate index 0 (free
  // format) and 15 (invalid).
  fuzzCheck(frame.VersionIndex != 1 && frame.LayerIndex != 0 && frame.BitRateIndex != 0 && frame.BitRateIndex != 15 &&
                frame.SampleRateIndex != 3 && frame.Emphasis != 2,
            "a confirmed frame has a valid header");
  fuzzCheck(frame.FrameLength > 0 && frame.Offset >= 0 && frame.Offset <= 1729, "the frame lies in the searched part");
  fuzzCheck(mpeg.FileSize() == static_cast<std::int64_t>(size), "the file size is the file's");
  return 0;
}
