// Every file step of every save and remove, made to fail one at a time: the file is then exactly
// as before (or, once the change is committed, exactly as after a clean run), no "~" file stays
// behind, and a save that left the file as it was reports failure.
#include <gtest/gtest.h>

#include <climits>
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
};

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

std::vector<std::string> folderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  return names;
}

Outcome runOnce(const Operation& operation, const FormatRow& row, const TempFolder& folder,
                const Sample& sample, long failingStep) {
  const std::string path = folder.file(sample.name);
  std::filesystem::remove(path + "~");
  writeBytes(path, sample.bytes);
  filefaults::failAtStep(failingStep);
  Outcome outcome;
  try {
    outcome.result = operation.run(row, path);
  } catch (const VelmoraError&) {
    outcome.result = false;
  }
  outcome.steps = filefaults::stepsTaken();
  filefaults::disarm();
  outcome.file = readBytes(path);
  outcome.folder = folderNames(folder.path());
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
    for (const Operation& operation : operations) {
      SCOPED_TRACE(sample.name + ", " + operation.name);
      const Outcome clean = runOnce(operation, *row, folder, sample, LONG_MAX);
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
        const Outcome faulty = runOnce(operation, *row, folder, sample, step);
        EXPECT_EQ(faulty.folder, std::vector<std::string>{sample.name}) << "a file was left beside it";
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

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultInjection, testing::Values(".mp3", ".ogg", ".ape", ".wma"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param + 1); });

}  // namespace
