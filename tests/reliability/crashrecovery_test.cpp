// A crash at the file steps of every save and removal of every row, in place and rewritten, alone
// and with a second hard link: a child process runs the operation and ends at once just before step
// N, as a kill would end it. The recovery every start makes then leaves the file exactly as it was
// or exactly as a clean run makes it, nothing beside it, and an empty journal; so does the next save
// of the file, which puts right what the crash left before it reads the file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <map>

#include "childprocess.h"
#include "journalfolder.h"
#include "platform/filefaults.h"
#include "platform/journalrecord.h"
#include "platform/saverecovery.h"
#include "saveoperations.h"
#include "savedvalues.h"

namespace {

using Action = RecoveryOutcome::Action;

constexpr int crashedStatus = 42;
constexpr int finishedStatus = 0;
// Every step near the end, where the writing is; a sample of the reading before it, taken at other
// steps for each operation so that the table as a whole passes them all.
constexpr long lastStepsTakenAll = 12;
constexpr long readingStepsTaken = 3;

std::vector<long> crashSteps(long steps, std::size_t turn) {
  std::vector<long> chosen;
  const long reading = std::max(0L, steps - lastStepsTakenAll);
  const long stride = std::max(1L, reading / readingStepsTaken);
  for (long step = 1 + static_cast<long>(turn % static_cast<std::size_t>(stride)); step <= reading; step += stride)
    chosen.push_back(step);
  for (long step = reading + 1; step <= steps; ++step) chosen.push_back(step);
  return chosen;
}

long stepsOfCleanRun(const Operation& operation, const FormatRow& row, const TempFolder& folder, const Sample& sample,
                     const Layout& layout) {
  placeSample(folder, sample, layout);
  filefaults::failAtStep(LONG_MAX);
  runGuarded(operation, row, folder.file(sample.name));
  const long steps = filefaults::stepsTaken();
  filefaults::disarm();
  return steps;
}

// What a crash can leave: work to finish or undo, or a record cut while it was written, before the
// file was touched.
bool expected(Action action) {
  return action == Action::rolledBack || action == Action::finished || action == Action::removedCopy ||
         action == Action::nothingLeft || action == Action::ignored;
}

using CrashRecovery = RowOperationTest;

TEST_P(CrashRecovery, ACrashAtAnyStepIsUndoneOrFinishedByTheNextStart) {
  const JournalFolder journal;
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + GetParam()->extensions.front());
  const std::vector<Sample> samples = samplesFor(*GetParam());
  ASSERT_FALSE(samples.empty()) << "no sample file for the row " << GetParam()->settingsKey;
  const TempFolder folder(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "");
  std::map<Action, int> recovered;
  std::size_t turn = 0;

  for (const Sample& sample : samples)
  for (const Layout& layout : layouts)
  for (const Operation& operation : saveOperations()) {
    SCOPED_TRACE(sample.name + ", " + layout.name + ", " + operation.name);
    const std::string path = folder.file(sample.name);
    const long steps = stepsOfCleanRun(operation, *row, folder, sample, layout);
    const Bytes renewed = readBytes(path);
    ASSERT_TRUE(journal.files().empty()) << "a clean run left a record";
    runGuarded(operation, *row, path);
    const Bytes savedTwice = readBytes(path);
    for (const long step : crashSteps(steps, turn++)) {
      SCOPED_TRACE("crash before step " + std::to_string(step) + " of " + std::to_string(steps));
      placeSample(folder, sample, layout);
      ChildProcess child([&] {
        filefaults::runAtStep(step, [] { ::_exit(crashedStatus); });
        runGuarded(operation, *row, path);
        return finishedStatus;
      });
      ASSERT_EQ(child.wait(), crashedStatus) << "the operation ended before the step";
      // Every other crash is put right by the same operation run again (as the window, still open,
      // would run it), which recovers what its file needs first and leaves only cut records.
      const bool savedAgain = step % 2 == 0;
      if (savedAgain) runGuarded(operation, *row, path);
      for (const RecoveryOutcome& outcome : recoverCutSaves()) {
        EXPECT_TRUE(savedAgain ? outcome.action == Action::ignored : expected(outcome.action))
            << describeRecovery(outcome, false);
        ++recovered[outcome.action];
      }
      const Bytes file = readBytes(path);
      EXPECT_TRUE(savedAgain ? file == renewed || file == savedTwice : file == sample.bytes || file == renewed)
          << "the file is neither the old nor the new content: size " << file.size() << " (old "
          << sample.bytes.size() << ", new " << renewed.size() << ")";
      EXPECT_EQ(folderNames(folder.path()), expectedNames(sample, layout)) << "a file was left beside it";
      if (layout.hardLinked) {
        EXPECT_EQ(readBytes(folder.file(linkName(sample))), file) << "the links split";
      }
      EXPECT_EQ(journal.files(), std::vector<std::string>{}) << "a record stayed in the journal";
    }
  }
  // Crashes that left work for the recovery: a change in place cut part way where the row changes
  // files in place, and where it rewrites them, both a temporary file left beside a file and a copy
  // over a file with two links cut part way.
  EXPECT_GT(recovered[Action::rolledBack] + recovered[Action::finished] + recovered[Action::removedCopy], 0);
  if (registeredSamples(*GetParam())->savesInPlace) {
    EXPECT_GT(recovered[Action::rolledBack], 0);
  }
  EXPECT_EQ(recovered[Action::removedCopy] > 0, recovered[Action::finished] > 0);

}

TEST(CrashRecoveryFailing, ASaveLeavesAFileItsRecordCanNotPutRightAlone) {
  const JournalFolder journal;
  const TempFolder folder;
  const Sample sample = samplesFor(*declaredRows().front()).front();
  const std::string path = folder.file(sample.name);
  writeBytes(path, sample.bytes);
  struct stat status {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const auto size = static_cast<std::int64_t>(sample.bytes.size());
  // Old bytes to put back where no file can reach.
  ByteBuffer record = journalrecord::inPlaceStart(FileIdentity::of(status), path, size);
  const ByteBuffer region = journalrecord::region(INT64_MAX, size, bytesOf("x"));
  record.insert(record.end(), region.begin(), region.end());
  journal.placeRecord(record);

  EXPECT_FALSE(saveEveryBox(path, smallTexts()));
  EXPECT_EQ(readBytes(path), sample.bytes);
  const std::vector<RecoveryOutcome> outcomes = recoverCutSaves();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes.front().action, Action::failed) << describeRecovery(outcomes.front(), false);
  EXPECT_EQ(journal.files().size(), 1u) << "the record of a file not put right went";
}

INSTANTIATE_TEST_SUITE_P(EveryRow, CrashRecovery, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
