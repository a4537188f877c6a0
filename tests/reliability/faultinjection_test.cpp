// Every file step of every save and remove (lock, reads, writes, attribute copy, flush, rename or,
// for a file with two hard links, the copy over it in place), made to fail one at a time: the file
// is then exactly as before (or, once the change is committed, exactly as after a clean run), no
// temporary file stays behind, and a save that left the file as it was reports failure. And bytes
// appended by another program at any step are never lost: the save either keeps them or fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "samples.h"
#include "workbench/covers.h"
#include "workbench/dispatch.h"

namespace {

struct Operation {
  const char* name;
  // The result of a save; nothing for a remove, which reports no result.
  std::function<std::optional<bool>(const FormatRow&, const std::string&)> run;
  bool extended = false;  // only for a row that saves the extended fields
};

bool runsOn(const Operation& operation, const FormatRow& row) {
  return !operation.extended || row.declaration->saveExtended;
}

const Operation operations[] = {
    {"save of small texts", [](const FormatRow& row, const std::string& path) -> std::optional<bool> {
       return static_cast<bool>(row.save(path, smallTexts()));
     }},
    {"save of large texts", [](const FormatRow& row, const std::string& path) -> std::optional<bool> {
       return static_cast<bool>(row.save(path, largeTexts()));
     }},
    {"save of a 500 KB cover", [](const FormatRow&, const std::string& path) -> std::optional<bool> {
       static const PictureEdit cover = largeCoverEdit();
       return saveCoverEdit(path, cover);
     }},
    {"save of the extended fields",
     [](const FormatRow& row, const std::string& path) -> std::optional<bool> {
       return row.declaration->saveExtended(path, {"Album Artist", "1/2", "Composer", ""});
     },
     true},
    {"remove", [](const FormatRow& row, const std::string& path) -> std::optional<bool> {
       row.remove(path);
       return std::nullopt;
     }},
};

struct Outcome {
  std::optional<bool> result;
  Bytes file;
  std::vector<std::string> folder;  // names in the folder afterwards
  long steps = 0;                   // file steps taken
};

// The file alone, or with a second hard link beside it.
struct Layout {
  const char* name;
  bool hardLinked;
};
const Layout layouts[] = {{"plain file", false}, {"file with two hard links", true}};

std::string linkName(const Sample& sample) { return sample.name + ".link"; }

std::vector<std::string> expectedNames(const Sample& sample, const Layout& layout) {
  std::vector<std::string> names{sample.name};
  if (layout.hardLinked) names.push_back(linkName(sample));
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<bool> runGuarded(const Operation& operation, const FormatRow& row, const std::string& path) {
  try {
    return operation.run(row, path);
  } catch (const VelmoraError&) {
    return false;
  }
}

void placeSample(const TempFolder& folder, const Sample& sample, const Layout& layout) {
  const std::string path = folder.file(sample.name);
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(entry.path());
  writeBytes(path, sample.bytes);
  if (layout.hardLinked) std::filesystem::create_hard_link(path, folder.file(linkName(sample)));
}

Outcome runOnce(const Operation& operation, const FormatRow& row, const TempFolder& folder,
                const Sample& sample, const Layout& layout, long failingStep) {
  const std::string path = folder.file(sample.name);
  placeSample(folder, sample, layout);
  filefaults::failAtStep(failingStep);
  Outcome outcome;
  outcome.result = runGuarded(operation, row, path);
  outcome.steps = filefaults::stepsTaken();
  filefaults::disarm();
  outcome.file = readBytes(path);
  outcome.folder = folderNames(folder.path());
  if (layout.hardLinked && readBytes(folder.file(linkName(sample))) != outcome.file) outcome.folder.push_back("(split)");
  return outcome;
}

class FaultInjection : public testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    previousSink_ = setMessageSink([](MessageKind, const std::string&) { return false; });
  }
  void TearDown() override {
    filefaults::disarm();
    setMessageSink(previousSink_);
  }

private:
  MessageSink previousSink_;
};

TEST_P(FaultInjection, EveryFailedStepLeavesTheFileWholeAndIsReported) {
  const std::string extension = GetParam();
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + extension);
  if (row == nullptr) GTEST_SKIP() << "no row for " << extension << " yet";
  const std::vector<Sample> samples = samplesFor(extension);
  ASSERT_FALSE(samples.empty()) << "no sample file for " << extension;

  for (const Sample& sample : samples) {
    const TempFolder folder;
    for (const Layout& layout : layouts)
    for (const Operation& operation : operations) {
      if (!runsOn(operation, *row)) continue;
      SCOPED_TRACE(sample.name + ", " + layout.name + ", " + operation.name);
      const Outcome clean = runOnce(operation, *row, folder, sample, layout, LONG_MAX);
      const long steps = clean.steps;
      ASSERT_NE(clean.result, std::optional<bool>(false)) << "the clean run fails";
      ASSERT_GT(steps, 0);
      const bool changes = clean.file != sample.bytes;

      // Once a failure can no longer keep the old content, the change is committed: from then on
      // the new content with a failure result is what a failure after the final rename gives.
      long lastKeepingOriginal = 0;
      std::vector<long> committedFailures;
      for (long step = 1; step <= steps; ++step) {
        SCOPED_TRACE("failing step " + std::to_string(step) + " of " + std::to_string(steps));
        const Outcome faulty = runOnce(operation, *row, folder, sample, layout, step);
        EXPECT_EQ(faulty.folder, expectedNames(sample, layout)) << "a file was left beside it, or the links split";
        const bool original = faulty.file == sample.bytes;
        const bool renewed = faulty.file == clean.file;
        EXPECT_TRUE(original || renewed) << "the file is neither the old nor the new content; result "
                                         << (faulty.result ? (*faulty.result ? "success" : "failure") : "none")
                                         << ", size " << faulty.file.size() << " (old " << sample.bytes.size()
                                         << ", new " << clean.file.size() << ")";
        if (original && changes) {
          EXPECT_NE(faulty.result, std::optional<bool>(true)) << "the file is unchanged, yet the save succeeded";
          lastKeepingOriginal = step;
        } else if (renewed && changes && faulty.result == std::optional<bool>(false)) {
          committedFailures.push_back(step);
        }
      }
      for (const long step : committedFailures)
        EXPECT_GT(step, lastKeepingOriginal)
            << "step " << step << " failed with the new content in place, yet a later failure keeps the old";
    }
  }
}

TEST_P(FaultInjection, BytesAppendedAtAnyStepAreNeverLost) {
  const std::string extension = GetParam();
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + extension);
  if (row == nullptr) GTEST_SKIP() << "no row for " << extension << " yet";
  const std::vector<Sample> samples = samplesFor(extension);
  ASSERT_FALSE(samples.empty()) << "no sample file for " << extension;
  const Bytes appended = toBytes("appended by another program");

  for (const Sample& sample : samples) {
    const TempFolder folder;
    const std::string path = folder.file(sample.name);
    Bytes grown = sample.bytes;
    grown.insert(grown.end(), appended.begin(), appended.end());
    for (const Operation& operation : operations) {
      if (!runsOn(operation, *row)) continue;
      SCOPED_TRACE(sample.name + ", " + operation.name);
      const long steps = runOnce(operation, *row, folder, sample, layouts[0], LONG_MAX).steps;
      bool refused = false;
      for (long step = 1; step <= steps; ++step) {
        SCOPED_TRACE("appending at step " + std::to_string(step) + " of " + std::to_string(steps));
        placeSample(folder, sample, layouts[0]);
        filefaults::runAtStep(step, [&] {
          std::ofstream(path, std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(appended.data()),
                                                                      static_cast<std::streamsize>(appended.size()));
        });
        const std::optional<bool> result = runGuarded(operation, *row, path);
        filefaults::disarm();
        const Bytes file = readBytes(path);
        EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{sample.name}) << "a file was left beside it";
        if (result != std::optional<bool>(true) && file == grown) {
          refused = true;
          continue;
        }
        // Taken in before the save read the file, the bytes are part of what it saved.
        EXPECT_NE(std::search(file.begin(), file.end(), appended.begin(), appended.end()), file.end())
            << "the appended bytes are lost; result "
            << (result ? (*result ? "success" : "failure") : "none");
      }
      const bool changes = runOnce(operation, *row, folder, sample, layouts[0], LONG_MAX).file != sample.bytes;
      if (changes) EXPECT_TRUE(refused) << "no step saw the file grow";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultInjection,
                         testing::Values(".mp3", ".ogg", ".ape", ".wma", ".m4a", ".flac", ".opus"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

}  // namespace
