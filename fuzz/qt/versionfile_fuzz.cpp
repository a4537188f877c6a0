// The evaluation of a downloaded version file: the XML read for the published version and download
// address, and the comparison of that version with the running one.
#include <cstdint>

#include "fuzzfile.h"
#include "update/getnewver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto published = readVersionFile(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  if (!published) return 0;
  for (const char* running : {"1.0.1.5", "0.0.0.0", "4294.967.295.1"}) {
    const auto newer = TmGetNewVer::IsNewerVersion(published->version, running);
    const auto older = TmGetNewVer::IsNewerVersion(running, published->version);
    if (newer && older) fuzzCheck(!(*newer && *older), "two versions are never both newer than each other");
  }
  fuzzCheck(TmGetNewVer::IsNewerVersion(published->version, published->version) != std::optional<bool>(true),
            "a version is not newer than itself");
  return 0;
}
