// The sample files of every row, keyed by its settings key: the one place a new row's test files
// are named. The row-parameterised tests take their files from here, and a test fails for a
// declared row the registry does not cover.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sparsegrowth.h"
#include "testfiles.h"
#include "core/dispatch.h"

struct Sample {
  std::string name;
  Bytes bytes;
};

// A program that checks a whole file of the row; it accepts the file when it exits with 0 and its
// output holds no warning.
struct FileChecker {
  std::vector<std::string> command{};  // "FILE" stands for the file checked
  std::string warning{};             // a mark of a fault in its output; none when empty
};

struct RowSamples {
  std::string settingsKey{};
  // A tagged real file made by the row's encoder, a name encodedFile knows; other real files of the
  // row beside it, and files built in code.
  std::string taggedFile{};
  std::vector<std::string> otherEncodedFiles{};
  std::function<std::vector<Sample>()> builtFiles = [] { return std::vector<Sample>{}; };
  // Files of the peer corpus, taken when the corpus is there.
  std::vector<std::string> peerFiles{};
  std::vector<FileChecker> checkers{};
  // Where a sparse hole grows a file of the row past 4 GiB; none when no way is known. Whether the
  // row's save then changes the tag in place, where a rewrite would copy the whole file.
  std::function<std::optional<GrownLayout>(const Bytes&)> holeLayout{};
  bool savesInPlace = false;
  // ffmpeg's output options that make a file of the row from a generated sound, for the tests on files
  // another tagger wrote; none when ffmpeg makes none.
  std::vector<std::string> ffmpegOutput{};
  // That file is MP3 frames under the row's tag, standing in for audio ffmpeg neither writes nor reads.
  bool ffmpegStandIn = false;
  // Where ffmpeg writes no file of the row (it reads one): such a file built in code, for the same tests.
  std::function<Bytes()> builtSong{};
  // The row's pictures carry no type: the first is the cover.
  bool untypedPictures = false;
  // The folder of seeds fuzz/seeds makes for the row, and the fuzz targets that take them.
  std::string fuzzSeeds{};
  std::vector<std::string> fuzzTargets{};
};

const std::vector<RowSamples>& sampleRegistry();
// The registry's entry for the row; none when it has none.
const RowSamples* registeredSamples(const RowDeclaration& row);

// Small files of the row, built in code or made by its encoder, then the peer-corpus files of the
// row when the corpus is there. The name of a file without a tag begins with "untagged".
std::vector<Sample> samplesFor(const RowDeclaration& row);
// The path of the row's tagged real file; empty when its encoder is not installed or the row has
// no entry.
std::string taggedSampleFile(const RowDeclaration& row);

// Names a test of a row, and a row in the test's output, by the row's settings key.
inline std::string rowTestName(const testing::TestParamInfo<const RowDeclaration*>& info) {
  return info.param->settingsKey;
}
inline void PrintTo(const RowDeclaration* row, std::ostream* out) { *out << row->settingsKey; }
