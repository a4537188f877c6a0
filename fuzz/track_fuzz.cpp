// The track texts and numbers of the panel and the tags, and the extension rule, on arbitrary text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "fuzzfile.h"
#include "formats/common/audiotag.h"
#include "core/dispatch.h"

// Any text is allowed, so most checks are relations between two calls rather than fixed results.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // Starts at 1 because 0 stands for no track and is checked separately; the upper bound keeps the
  // casts to a signed number below exact.
  const auto number = input.ConsumeIntegralInRange<std::uint32_t>(1, INT32_MAX);
  const std::string text = input.ConsumeRemainingBytesAsString();

  fuzzCheck(trackNumberFromEdit(text) >= 0, "a track number from the panel is never negative");
  fuzzCheck(trackText(0).empty(), "track 0 is no track");
  const std::string stored = trackText(number);
  fuzzCheck(trackNumberFromEdit(stored) == static_cast<std::int32_t>(number), "track text reads back");
  // The text behind the slash is arbitrary and may hold more slashes: 7 with "3/9" gives "7/3/9"
  // and must still read as 7.
  fuzzCheck(trackNumberOfTagText(stored + "/" + text) == static_cast<std::int32_t>(number),
            "a track text with a total reads as its part before the slash");
  // With a slash in front the part before it is empty, and both calls must still agree.
  const auto slash = text.find('/');
  if (slash != std::string::npos)
    fuzzCheck(trackNumberOfTagText(text) == trackNumberOfTagText(text.substr(0, slash)),
              "only the part before the first slash counts");

  const std::string extension = lowerExtension(text);
  fuzzCheck(extension.empty() || (extension[0] == '.' && extension.find('/') == std::string::npos &&
                                  extension.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos),
            "an extension is empty or a lower-cased dot suffix of the last path part");
  // A one-way rule: whatever IsAudioExtension accepts has three to five characters with its dot,
  // while other extensions may have any length.
  fuzzCheck(!IsAudioExtension(extension) || (extension.size() >= 3 && extension.size() <= 5),
            "an audio extension is a dot and two to four letters");
  return 0;
}
