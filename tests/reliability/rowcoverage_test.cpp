// Every declared row has what the row-parameterised tests and the fuzzing need: its sample files in
// the registry, a fuzz target of each of its operations, and fuzz seeds those targets are given.
// A new row fails here, by name, until it has them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "encodedfiles.h"
#include "platform/messages.h"
#include "sampleregistry.h"
#include "core/dispatch.h"

namespace {

// One entry of the fuzz build's list. Whether extension is empty decides the checks below: a row
// target must match one of the row's extensions, while a reader's own target is only looked up by
// name.
struct FuzzTarget {
  std::string name;
  std::string source;     // under fuzz/
  std::string extension;  // the files a row target fuzzes; empty for a reader's own target
};

// The targets the fuzz build makes (cmake/fuzztargets.cmake).
std::vector<FuzzTarget> builtFuzzTargets() {
  std::vector<FuzzTarget> targets;
  // Entries are split at white space and fields at '|', so no field may hold a space.
  // "a|b.cpp|.ogg" gives the name a, the source b.cpp and the extension .ogg; "a|b.cpp|" gives an
  // empty extension, because substr at the very end of a string is allowed.
  std::istringstream entries(VELMORA_FUZZ_TARGETS);
  for (std::string entry; entries >> entry;) {
    const auto first = entry.find('|');
    const auto second = entry.find('|', first + 1);
    targets.push_back({entry.substr(0, first), entry.substr(first + 1, second - first - 1), entry.substr(second + 1)});
  }
  return targets;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The comparison is exact: the leading dot and the case must match the declaration.
bool isRowsExtension(const RowDeclaration& row, const std::string& extension) {
  return contains(row.extensions, extension);
}

// The seeds fuzz/seeds makes, once for the whole test program.
const std::string& seedsFolder() {
  // The order of the three statics matters: the folder must exist before the program writes into
  // it, and it stays until the test program ends, so the returned path remains usable. A failed
  // run is not tried again; it leaves an empty path, which the seed test asserts against.
  static const TempFolder folder;
  static const bool made = runProgram({VELMORA_SOURCE_DIR "/fuzz/seeds", folder.file("seeds")}) == 0;
  static const std::string path = made ? folder.file("seeds") : std::string();
  return path;
}

// A fatal failure in SetUp keeps the test body from running, so the tests may use samples_ without
// testing it for null.
class RowCoverage : public testing::TestWithParam<const RowDeclaration*> {
protected:
  void SetUp() override {
    samples_ = registeredSamples(row());
    ASSERT_NE(samples_, nullptr) << "the sample registry (tests/support/sampleregistry.cpp) has no entry for the row "
                                 << row().settingsKey;
  }
  const RowDeclaration& row() const { return *GetParam(); }

  const RowSamples* samples_ = nullptr;
};

TEST_P(RowCoverage, HasSampleFilesOfItsOwn) {
  const std::string& key = row().settingsKey;
  ASSERT_FALSE(samples_->taggedFile.empty()) << "no tagged sample file named for the row " << key;
  std::vector<std::string> encoded = samples_->otherEncodedFiles;
  encoded.push_back(samples_->taggedFile);
  // Only a throw fails here; the returned path is ignored, and whether files could really be made
  // is checked next.
  for (const std::string& name : encoded) EXPECT_NO_THROW(encodedFile(name)) << "no recipe for " << name;

  const std::vector<Sample> samples = samplesFor(row());
  EXPECT_FALSE(samples.empty()) << "no sample file of the row " << key << " could be made";
  for (const Sample& sample : samples) {
    // This compares addresses: the lookup by file name must find this very declaration, so a
    // sample whose extension belongs to another row fails.
    EXPECT_EQ(declarationFor(sample.name), &row()) << sample.name << " is not a file of the row " << key;
    EXPECT_FALSE(sample.bytes.empty()) << sample.name;
  }
}

TEST_P(RowCoverage, ItsTaggedSampleShowsATitle) {
  const std::string path = taggedSampleFile(row());
  ASSERT_FALSE(path.empty()) << "the tagged sample of the row " << row().settingsKey
                             << " could not be made: is its encoder installed?";
  // Messages during the read are answered with false. The previous sink goes back before the
  // checks, so later tests do not inherit this one.
  const MessageSink previousSink = setMessageSink([](MessageKind, const std::string&) { return false; });
  TagDispatch dispatch;
  audiotag tag;
  const RowResult read = dispatch.readTag(path, tag);
  setMessageSink(previousSink);
  EXPECT_TRUE(read);
  EXPECT_FALSE(tag.Title.empty()) << samples_->taggedFile << " has no tag the row reads";
}

// The check runs both ways: each target the registry names must be built, and each source of row
// targets must have a target for this row that the registry names. Missing ones are added as
// failures without stopping, so one run reports them all.
TEST_P(RowCoverage, EachOfItsOperationsHasAFuzzTarget) {
  const std::string& key = row().settingsKey;
  const std::vector<FuzzTarget> built = builtFuzzTargets();
  ASSERT_FALSE(samples_->fuzzTargets.empty()) << "no fuzz target named for the row " << key;
  for (const std::string& name : samples_->fuzzTargets) {
    const auto target = std::find_if(built.begin(), built.end(), [&](const FuzzTarget& t) { return t.name == name; });
    if (target == built.end()) {
      ADD_FAILURE() << "the fuzz build makes no target " << name << " of the row " << key;
      continue;
    }
    if (!target->extension.empty()) {
      EXPECT_TRUE(isRowsExtension(row(), target->extension))
          << name << " fuzzes files named *" << target->extension << ", not files of the row " << key;
    }
  }
  // Every kind of row target (reader, save) on one of the row's extensions, and named in the registry.
  std::set<std::string> rowTargetSources;
  // The set folds targets that share a source: reader.cpp built for .ogg and for .mp3 counts once,
  // and the row then needs one target of reader.cpp on an extension of its own.
  for (const FuzzTarget& target : built)
    if (!target.extension.empty()) rowTargetSources.insert(target.source);
  ASSERT_FALSE(rowTargetSources.empty()) << "the fuzz build makes no row targets";
  for (const std::string& source : rowTargetSources) {
    // The search stops at the first match, so a row with several extensions needs only one target
    // per source, and that first one is the name the registry must hold.
    const auto target = std::find_if(built.begin(), built.end(), [&](const FuzzTarget& t) {
      return t.source == source && isRowsExtension(row(), t.extension);
    });
    if (target == built.end()) {
      ADD_FAILURE() << "no fuzz target of fuzz/" << source << " on files of the row " << key;
      continue;
    }
    EXPECT_TRUE(contains(samples_->fuzzTargets, target->name))
        << "the sample registry does not name " << target->name << " for the row " << key;
  }
}

TEST_P(RowCoverage, ItsFuzzTargetsAreGivenSeedsOfTheRow) {
  const std::string& key = row().settingsKey;
  ASSERT_FALSE(samples_->fuzzSeeds.empty()) << "no fuzz seed folder named for the row " << key;
  ASSERT_FALSE(seedsFolder().empty()) << "fuzz/seeds failed";
  const std::string folder = seedsFolder() + "/" + samples_->fuzzSeeds;
  // is_directory must come first, since is_empty throws for a path that does not exist.
  EXPECT_TRUE(std::filesystem::is_directory(folder) && !std::filesystem::is_empty(folder))
      << "fuzz/seeds makes no seed in " << samples_->fuzzSeeds << "/ for the row " << key
      << ": are the encoders installed?";
  for (const std::string& target : samples_->fuzzTargets) {
    std::string given;
    ASSERT_EQ(runProgram({VELMORA_SOURCE_DIR "/fuzz/seeds", "--for", target, seedsFolder()}, &given), 0);
    std::istringstream folders(given);
    std::vector<std::string> names;
    // Only the last path component is kept, to compare with the registry's folder name:
    // /tmp/x/seeds/ogg becomes ogg.
    for (std::string path; folders >> path;) names.push_back(std::filesystem::path(path).filename().string());
    EXPECT_TRUE(contains(names, samples_->fuzzSeeds))
        << target << " is not given the seeds in " << samples_->fuzzSeeds << "/ (fuzz/seeds --for)";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, RowCoverage, testing::ValuesIn(declaredRows()), rowTestName);

// The opposite direction to the tests above: an entry whose key matches no declared row, such as
// one left after a row was renamed, would otherwise go unnoticed.
TEST(SampleRegistry, EveryEntryIsADeclaredRow) {
  const auto& rows = declaredRows();
  for (const RowSamples& entry : sampleRegistry()) {
    const auto isEntrysRow = [&](const RowDeclaration* row) { return row->settingsKey == entry.settingsKey; };
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), isEntrysRow))
        << "the sample registry's entry " << entry.settingsKey << " is no declared row's";
  }
}

}  // namespace
