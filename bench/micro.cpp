// Micro-benchmarks of the readers and writers on warm files: each reader, the ".mp3" list entry,
// an in-place ID3v2 save (of a corpus file and of a 50 MB one) and the rewrite of a 50 MB file, each
// with and without the check of the audio and the save journal, the rewrite beside cp, the saves
// checked and unchecked taking turns, and a 500 KB cover set on 1 000 MP3 files.
//   velmora_bench [--benchmark_filter=...]
// Files come from bench/make-corpus (run into a temporary folder unless VELMORA_BENCH_CORPUS names
// a folder it made); the writers work in VELMORA_BENCH_TMP (default /tmp), a real disk, flushes
// included.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/apeinfo.h"
#include "analysis/mpegaudio.h"
#include "formats/ape/apetag.h"
#include "formats/id3v2/id3v1.h"
#include "formats/id3v2/id3v2.h"
#include "formats/ogg/oggvorbis.h"
#include "formats/asf/wmareader.h"
#include "platform/files.h"
#include "core/audiocheck.h"
#include "core/covers.h"
#include "core/dispatch.h"
#include "core/tagsave.h"
#include "core/listing.h"

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A folder of its own under VELMORA_BENCH_TMP, removed at the end.
struct WorkFolder {
  fs::path path;
  WorkFolder() {
    const char* base = std::getenv("VELMORA_BENCH_TMP");
    std::string pattern = (fs::path(base ? base : "/tmp") / "velmora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~WorkFolder() { fs::remove_all(path); }
};

WorkFolder& work() {
  static WorkFolder folder;
  return folder;
}

// The corpus made by bench/make-corpus, and the first file of it that fits a wish.
const fs::path& corpus() {
  static const fs::path folder = [] {
    if (const char* given = std::getenv("VELMORA_BENCH_CORPUS")) return fs::path(given);
    const fs::path made = work().path / "corpus";
    const std::string command = std::string("VELMORA_TAG='") + VELMORA_TAG_PATH + "' '" + MAKE_CORPUS_PATH +
                                "' 60 '" + made.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("bench/make-corpus failed");
    return made;
  }();
  return folder;
}

fs::path pick(const std::string& extension, bool (*wanted)(const std::string& bytes)) {
  for (const auto& entry : fs::directory_iterator(corpus()))
    if (entry.path().extension() == extension && wanted(readFile(entry.path()))) return entry.path();
  throw std::runtime_error("no corpus file of the kind " + extension);
}

bool any(const std::string&) { return true; }
bool withPicture(const std::string& bytes) { return bytes.find("APIC") < 4096; }
bool withoutPicture(const std::string& bytes) { return !withPicture(bytes); }
bool withId3v1(const std::string& bytes) { return bytes.size() > 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0; }

const std::string& mp3WithPicture() {
  static const std::string path = pick(".mp3", withPicture);
  return path;
}

// Each reader alone ("bare"), and as the list reads it: inside a FileReadScope of the file
// ("scoped"), which serves its opens and small reads from one descriptor and a block cache.
template <typename Reader>
void readRepeatedly(benchmark::State& state, const std::string& path, Reader read) {
  const bool scoped = state.range(0) != 0;
  for (auto _ : state) {
    std::optional<FileReadScope> scope;
    if (scoped) scope.emplace(path);
    benchmark::DoNotOptimize(read(path));
  }
  state.SetLabel(scoped ? "scoped" : "bare");
}

void BM_ID3v1_ReadTag(benchmark::State& state) {
  TID3v1 tag;
  readRepeatedly(state, pick(".mp3", withId3v1), [&](const std::string& path) { return tag.ReadTag(path); });
}
BENCHMARK(BM_ID3v1_ReadTag)->Arg(0)->Arg(1);

void BM_ID3v2_ReadTag(benchmark::State& state) {
  TID3v2 tag;
  readRepeatedly(state, mp3WithPicture(), [&](const std::string& path) { return tag.ReadTag(path); });
}
BENCHMARK(BM_ID3v2_ReadTag)->Arg(0)->Arg(1);

void BM_APEtag_ReadTag(benchmark::State& state) {
  const fs::path path = work().path / "apetagged.mp3";
  fs::copy_file(mp3WithPicture(), path, fs::copy_options::overwrite_existing);
  TAPEtag tag;
  tag.SetTitle("Bench title");
  tag.SetArtist("Bench artist");
  tag.SetAlbum("Bench album");
  tag.SetTrack(3);
  if (!tag.SaveTag(path)) state.SkipWithError("cannot write the APE tag");
  readRepeatedly(state, path, [&](const std::string& file) { return tag.ReadTag(file); });
}
BENCHMARK(BM_APEtag_ReadTag)->Arg(0)->Arg(1);

void BM_OggVorbis_ReadFile(benchmark::State& state) {
  TOggVorbis ogg;
  readRepeatedly(state, pick(".ogg", any), [&](const std::string& path) { return ogg.ReadFile(path); });
}
BENCHMARK(BM_OggVorbis_ReadFile)->Arg(0)->Arg(1);

void BM_MPEGaudio_ReadFile(benchmark::State& state) {
  TMPEGaudio mpeg;
  readRepeatedly(state, mp3WithPicture(), [&](const std::string& path) { return mpeg.ReadFile(path); });
}
BENCHMARK(BM_MPEGaudio_ReadFile)->Arg(0)->Arg(1);

// Monkey's Audio cannot be encoded here: the peer corpus's file, when it is there.
void BM_Monkey_ReadFile(benchmark::State& state) {
  const char* corpus = std::getenv("VELMORA_PEER_CORPUS");
  const fs::path path = fs::path(corpus ? corpus : PEER_CORPUS_PATH) / "mac-399-tagged.ape";
  if (!fs::exists(path)) return state.SkipWithError("no Monkey's Audio file (set VELMORA_PEER_CORPUS)");
  TMonkey monkey;
  readRepeatedly(state, path, [&](const std::string& file) { return monkey.ReadFile(file); });
}
BENCHMARK(BM_Monkey_ReadFile)->Arg(0)->Arg(1);

void BM_WMA_LoadWMATags(benchmark::State& state) {
  readRepeatedly(state, pick(".wma", any), [](const std::string& path) {
    TTagsData data;
    LoadWMATags(path, data);
    return data.Duration;
  });
}
BENCHMARK(BM_WMA_LoadWMATags)->Arg(0)->Arg(1);

// The list entry of every row present, as the folder scan takes it.
void listEntryOf(benchmark::State& state, const std::string& extension, bool (*wanted)(const std::string&)) {
  static const TagDispatch dispatch;
  config all;
  for (const RowDeclaration* declared : declaredRows()) all.fileTypes[declared->settingsKey] = true;
  const FormatRow* row = dispatch.rowFor("x" + extension);
  if (row == nullptr || !row->listEntry) return state.SkipWithError("no list entry for this type yet");
  const std::string path = pick(extension, wanted);
  ListEntry entry;
  for (auto _ : state) benchmark::DoNotOptimize(takeListEntry(dispatch, all, path, entry));
}
BENCHMARK_CAPTURE(listEntryOf, mp3_picture, ".mp3", withPicture);
BENCHMARK_CAPTURE(listEntryOf, mp3_id3v1, ".mp3", withId3v1);
BENCHMARK_CAPTURE(listEntryOf, ogg, ".ogg", any);
BENCHMARK_CAPTURE(listEntryOf, wma, ".wma", any);

// Argument journal=1: the save keeps its journal (the default), in the work folder's state folder,
// on the disk the files are on; 0: VELMORA_JOURNAL=off, a save as it was without the journal.
void useJournal(const benchmark::State& state) {
  ::setenv("XDG_STATE_HOME", (work().path / "state").c_str(), 1);
  if (state.range(1) != 0) ::unsetenv("VELMORA_JOURNAL");
  else ::setenv("VELMORA_JOURNAL", "off", 1);
}

constexpr std::int64_t rewriteSize = 50 << 20;

// The file followed by random bytes up to 50 MB, standing for its audio.
fs::path grownTo50MB(const fs::path& source, const std::string& name) {
  const fs::path made = work().path / name;
  std::string bytes = readFile(source);
  std::mt19937 random(7);
  while (static_cast<std::int64_t>(bytes.size()) < rewriteSize) bytes += static_cast<char>(random());
  writeFile(made, bytes);
  return made;
}

const fs::path& bigFile() {
  static const fs::path path = grownTo50MB(mp3WithPicture(), "big.mp3");
  return path;
}

// The ".mp3" save of a title into a tag that has room: written in place and flushed; with
// the check of the audio (check:1) and without it (check:0), on a corpus file and on one of 50 MB.
void saveInPlace(benchmark::State& state, bool large) {
  setAudioCheck(state.range(0) != 0);
  useJournal(state);
  const fs::path path = work().path / "inplace.mp3";
  // A tag of more than 4096 bytes (one with a picture) is always rewritten.
  const fs::path source = pick(".mp3", withoutPicture);
  if (large) grownTo50MB(source, path.filename());
  else fs::copy_file(source, path, fs::copy_options::overwrite_existing);
  const auto titled = [](const std::string& title) {
    return TagChanges{{{KeyChange::Kind::set, "TITLE", {title}}, {KeyChange::Kind::set, "COMMENT", {"Comment"}}},
                      {},
                      std::nullopt};
  };
  saveTagChanges(path, titled("Title"));  // from here on the tag has the padded size
  const auto size = fs::file_size(path);
  int round = 0;
  for (auto _ : state) {
    if (!saveTagChanges(path, titled((++round % 2) ? "Title one" : "Title two"))) state.SkipWithError("save failed");
  }
  if (fs::file_size(path) != size) state.SkipWithError("the save did not stay in place");
  setAudioCheck(true);
}
BENCHMARK_CAPTURE(saveInPlace, corpus_file, false)->ArgNames({"check", "journal"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(saveInPlace, file_of_50MB, true)->ArgNames({"check", "journal"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

// The rewrite of a save that cannot stay in place: new tag, then the rest of the file through the
// safe replacement (written, flushed, renamed over the old one), under the lock of the core's save;
// with the check of the audio (/1: its checksum read from the old file and from the new one) and
// without it (/0).
void BM_ID3v2_Rewrite50MB(benchmark::State& state) {
  const std::string tag = [] {
    ID3v2TagInfo info;
    TID3v2::LoadTagHeader(bigFile(), info);
    return std::string(reinterpret_cast<const char*>(info.header.data()), 10) +
           std::string(static_cast<std::size_t>(TID3v2::FullTagSize(info) - 10), '\0');
  }();
  setAudioCheck(state.range(0) != 0);
  const std::string path = bigFile().string();
  useJournal(state);
  for (auto _ : state)
    if (!underOneLock(path, [&] { return TID3v2::RewriteFile(path, tag); })) state.SkipWithError("rewrite failed");
  setAudioCheck(true);
  state.SetBytesProcessed(state.iterations() * rewriteSize);
}
BENCHMARK(BM_ID3v2_Rewrite50MB)->ArgNames({"check", "journal"})->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same two rewrites one after the other in each round, so that a machine whose load drifts
// weighs on both alike: the time of each (counters, per round) and what the check adds, in percent.
void BM_ID3v2_Rewrite50MB_CheckedBesideUnchecked(benchmark::State& state) {
  const std::string path = bigFile().string();
  ID3v2TagInfo info;
  TID3v2::LoadTagHeader(path, info);
  const std::string tag = std::string(reinterpret_cast<const char*>(info.header.data()), 10) +
                          std::string(static_cast<std::size_t>(TID3v2::FullTagSize(info) - 10), '\0');
  double seconds[2] = {0, 0};
  for (auto _ : state) {
    for (const bool checked : {false, true}) {
      setAudioCheck(checked);
      const auto start = std::chrono::steady_clock::now();
      if (!underOneLock(path, [&] { return TID3v2::RewriteFile(path, tag); })) state.SkipWithError("rewrite failed");
      seconds[checked] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
  }
  setAudioCheck(true);
  const auto rounds = static_cast<double>(state.iterations());
  state.counters["unchecked_ms"] = seconds[0] * 1000 / rounds;
  state.counters["checked_ms"] = seconds[1] * 1000 / rounds;
  state.counters["cost_percent"] = (seconds[1] / seconds[0] - 1) * 100;
}
BENCHMARK(BM_ID3v2_Rewrite50MB_CheckedBesideUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// cp of the same file, the throughput the rewrite is measured against; with sync for the flush.
void copyWithCp(benchmark::State& state, bool flushed) {
  const std::string command = "cp '" + bigFile().string() + "' '" + (work().path / "copy.mp3").string() + "'" +
                              (flushed ? " && sync -d '" + (work().path / "copy.mp3").string() + "'" : "");
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
  state.SetBytesProcessed(state.iterations() * rewriteSize);
}
BENCHMARK_CAPTURE(copyWithCp, cp_50MB, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(copyWithCp, cp_and_sync_50MB, true)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr int coverFileCount = 1000;

// A 500 KB front cover set on 1 000 selected MP3 files, one safe save each (every file grows past
// its tag's room, so each is rewritten, flushed and renamed); each round replaces the last cover.
void BM_Cover_Set500KBOn1000Mp3(benchmark::State& state) {
  const fs::path folder = work().path / "covers";
  fs::create_directories(folder);
  const fs::path source = pick(".mp3", withoutPicture);
  std::vector<std::string> files;
  for (int i = 0; i < coverFileCount; ++i) {
    files.push_back((folder / ("song" + std::to_string(i) + ".mp3")).string());
    fs::copy_file(source, files.back(), fs::copy_options::overwrite_existing);
  }
  PictureEdit edit;
  edit.action = PictureEdit::Action::SetFront;
  edit.picture.mimeType = "image/jpeg";
  edit.picture.data.assign({0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0x01, 0xF4, 0x01, 0xF4, 0x03});
  std::mt19937 random(11);
  while (edit.picture.data.size() < 500 * 1000) edit.picture.data.push_back(static_cast<std::uint8_t>(random()));
  for (auto _ : state)
    for (const std::string& file : files)
      if (!saveCoverEdit(file, edit)) state.SkipWithError("cover save failed");
  state.SetItemsProcessed(state.iterations() * coverFileCount);
  fs::remove_all(folder);
}
BENCHMARK(BM_Cover_Set500KBOn1000Mp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
