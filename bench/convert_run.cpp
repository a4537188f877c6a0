// convert-run SOURCE COUNT: the album tools of velmora-tag over COUNT copies of SOURCE named
// "NNNNN - Artist - Title NNNNN.ext", each beside its floor in the same run: names to tags beside
// the one save of three keys per file, and tags to names (into a sub-folder) beside bare renames.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <time.h>

#include "core/conversion.h"
#include "core/tagsave.h"

namespace {

double now() {
  timespec at{};
  clock_gettime(CLOCK_MONOTONIC, &at);
  return static_cast<double>(at.tv_sec) + static_cast<double>(at.tv_nsec) / 1e9;
}

// Plans every file and runs the batch; the seconds it took, or a negative number when a file failed.
double convert(const ConversionRequest& request, const std::vector<std::string>& paths, BatchReport& report) {
  const double start = now();
  std::string error;
  const std::optional<Conversion> conversion = Conversion::make(request, paths, error);
  const std::vector<PlannedFile> planned = conversion->planAll();
  const TagDispatch dispatch;
  report = runBatch(dispatch, plannedPaths(planned), conversion->step(planned), nullptr);
  const double seconds = now() - start;
  if (!report.failures.empty()) {
    std::fprintf(stderr, "%zu failed, first: %s\n", report.failures.size(), report.failures.front().reason.c_str());
    return -1;
  }
  return seconds;
}

void printPair(const char* what, std::size_t count, double seconds, const char* floorName, double floorSeconds) {
  std::printf("%-12s %6zu files in %6.3f s: %7.0f files/s | %-22s %6.3f s: %7.0f files/s | ratio %.2f\n", what,
              count, seconds, count / seconds, floorName, floorSeconds, count / floorSeconds, seconds / floorSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: convert-run SOURCE COUNT\n");
    return 2;
  }
  const std::filesystem::path source = argv[1];
  const int count = std::atoi(argv[2]);
  const char* tmp = std::getenv("VELMORA_BENCH_TMP");
  const std::filesystem::path folder = std::filesystem::path(tmp ? tmp : "/tmp") / ("velmora-convert-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "%05d - Artist - Title %05d", i + 1, i + 1);
    paths.push_back((folder / (name + source.extension().string())).string());
    std::filesystem::copy_file(source, paths.back());
  }

  // The floor of names to tags: one save of three keys per file.
  double start = now();
  for (const std::string& path : paths) {
    TagChanges changes;
    changes.keys = {{KeyChange::Kind::set, "TRACKNUMBER", {"0"}},
                    {KeyChange::Kind::set, "ARTIST", {"Floor"}},
                    {KeyChange::Kind::set, "TITLE", {"Floor " + path}}};
    if (!saveTagChanges(path, changes)) return 1;
  }
  const double saves = now() - start;
  ConversionRequest fromName;
  fromName.kind = ConversionKind::fromName;
  fromName.format = "%tracknumber% - %artist% - %title%";
  BatchReport report;
  const double fromNameSeconds = convert(fromName, paths, report);
  if (fromNameSeconds < 0) return 1;
  printPair("fromname", paths.size(), fromNameSeconds, "one save per file", saves);

  ConversionRequest rename;
  rename.format = "%artist%/%tracknumber% %title%";
  const double renameSeconds = convert(rename, paths, report);
  if (renameSeconds < 0) return 1;
  // The floor of tags to names: the same renames back, bare.
  start = now();
  for (const ChangedFile& file : report.changed)
    if (std::rename(file.path.c_str(), file.renamedFrom.c_str()) != 0) return 1;
  const double renames = now() - start;
  printPair("rename", paths.size(), renameSeconds, "bare rename(2)", renames);
  std::filesystem::remove_all(folder);
  return 0;
}
