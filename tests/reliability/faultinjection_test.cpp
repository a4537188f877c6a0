// Every file step of every save and remove (lock, reads, writes, space reservation, attribute copy,
// flush, rename or, for a file with two hard links, the copy over it in place), made to fail one at
// a time as on a full disk: the file is then exactly as before (or, once the change is committed,
// exactly as after a clean run), no temporary file stays behind, and a save that left the file as it
// was reports failure and says why. The same on a real file system filled to the last byte. And bytes
// appended by another program at any step are never lost: the save either keeps them or fails.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/errors.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "saveoperations.h"

namespace {

struct Outcome {
  std::optional<bool> result;
  Bytes file;
  std::vector<std::string> folder;  // names in the folder afterwards
  long steps = 0;                   // file steps taken
  FailureReason reason = FailureReason::none;
};

Outcome runOnce(const Operation& operation, const FormatRow& row, const TempFolder& folder,
                const Sample& sample, const Layout& layout, long failingStep) {
  const std::string path = folder.file(sample.name);
  placeSample(folder, sample, layout);
  clearFailure();
  filefaults::failAtStep(failingStep, ENOSPC);
  Outcome outcome;
  outcome.result = runGuarded(operation, row, path);
  outcome.steps = filefaults::stepsTaken();
  outcome.reason = lastFailure();
  filefaults::disarm();
  outcome.file = readBytes(path);
  outcome.folder = folderNames(folder.path());
  if (layout.hardLinked && readBytes(folder.file(linkName(sample))) != outcome.file) outcome.folder.push_back("(split)");
  return outcome;
}

using FaultInjection = RowOperationTest;

TEST_P(FaultInjection, EveryFailedStepLeavesTheFileWholeAndIsReported) {
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + GetParam()->extensions.front());
  const std::vector<Sample> samples = samplesFor(*GetParam());
  ASSERT_FALSE(samples.empty()) << "no sample file for the row " << GetParam()->settingsKey;

  for (const Sample& sample : samples) {
    const TempFolder folder;
    for (const Layout& layout : layouts)
    for (const Operation& operation : saveOperations()) {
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
          EXPECT_EQ(failureText(faulty.reason), failureText(FailureReason::noSpace)) << "the failure says nothing of why";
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
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + GetParam()->extensions.front());
  const std::vector<Sample> samples = samplesFor(*GetParam());
  ASSERT_FALSE(samples.empty()) << "no sample file for the row " << GetParam()->settingsKey;
  const Bytes appended = toBytes("appended by another program");

  for (const Sample& sample : samples) {
    const TempFolder folder;
    const std::string path = folder.file(sample.name);
    Bytes grown = sample.bytes;
    grown.insert(grown.end(), appended.begin(), appended.end());
    for (const Operation& operation : saveOperations()) {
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
      if (changes) {
        EXPECT_TRUE(refused) << "no step saw the file grow";
      }
    }
  }
}

// A small file system of its own, filled after the sample is placed; unmounted when it goes.
class FullFileSystem {
public:
  static constexpr std::size_t size = 4 << 20;
  FullFileSystem() {
    mounted_ = ::mount("tmpfs", folder_.path().c_str(), "tmpfs", 0, ("size=" + std::to_string(size)).c_str()) == 0;
  }
  ~FullFileSystem() {
    if (mounted_) ::umount2(folder_.path().c_str(), MNT_DETACH);
  }
  FullFileSystem(const FullFileSystem&) = delete;
  FullFileSystem& operator=(const FullFileSystem&) = delete;
  bool mounted() const { return mounted_; }
  const TempFolder& folder() const { return folder_; }

  // Places the sample, then fills what is left, in ever smaller pieces down to single bytes, but for
  // the room asked for.
  bool fillBeside(const Sample& sample, const Layout& layout, std::size_t room) {
    placeSample(folder_, sample, layout);
    const int filler = ::open((folder_.path() + "/.filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (filler < 0) return false;
    const std::vector<char> bytes(1 << 16, 'f');
    for (std::size_t piece = bytes.size(); piece > 0; piece /= 2)
      while (::write(filler, bytes.data(), piece) == static_cast<ssize_t>(piece)) {
      }
    bool full = errno == ENOSPC;
    const off_t filled = ::lseek(filler, 0, SEEK_CUR);
    if (room > 0) full = full && filled > static_cast<off_t>(room) && ::ftruncate(filler, filled - static_cast<off_t>(room)) == 0;
    ::close(filler);
    return full;
  }

private:
  TempFolder folder_;
  bool mounted_ = false;
};

TEST_P(FaultInjection, ARealFullDiskLeavesTheFileWholeOrDoesTheWholeSave) {
  TagDispatch dispatch;
  const FormatRow* row = dispatch.rowFor("file" + GetParam()->extensions.front());
  FullFileSystem disk;
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs is not permitted here";
  const TempFolder roomy;
  int refused = 0;

  for (const Sample& sample : samplesFor(*GetParam()))
  for (const Layout& layout : layouts)
  for (const Operation& operation : saveOperations()) {
    const Outcome clean = runOnce(operation, *row, roomy, sample, layout, LONG_MAX);
    if (sample.bytes.size() + 2 * clean.file.size() > FullFileSystem::size * 3 / 4) continue;  // no room to fill
    // Filled to the byte; and, for a save that grows the file, with room for the new content beside
    // it, yet not for its growth as well (what the copy over a file with several links needs).
    std::vector<std::size_t> rooms{0};
    if (clean.file.size() > sample.bytes.size())
      rooms.push_back(clean.file.size() + (clean.file.size() - sample.bytes.size()) / 2);
    for (const std::size_t room : rooms) {
      SCOPED_TRACE(sample.name + ", " + layout.name + ", " + operation.name + ", room " + std::to_string(room));
      ASSERT_TRUE(disk.fillBeside(sample, layout, room)) << "the file system did not fill up";
      const std::string path = disk.folder().file(sample.name);
      clearFailure();
      const std::optional<bool> result = runGuarded(operation, *row, path);
      const Bytes file = readBytes(path);
      std::vector<std::string> names = folderNames(disk.folder().path());
      names.erase(std::remove(names.begin(), names.end(), ".filler"), names.end());
      EXPECT_EQ(names, expectedNames(sample, layout)) << "a file was left beside it";
      if (layout.hardLinked) {
        EXPECT_EQ(readBytes(disk.folder().file(linkName(sample))), file) << "the links split";
      }
      if (file == clean.file) {
        EXPECT_NE(result, std::optional<bool>(false)) << "the whole save was done, yet it failed";
        continue;
      }
      EXPECT_EQ(file, sample.bytes) << "the file is neither the old nor the new content: size " << file.size()
                                    << " (old " << sample.bytes.size() << ", new " << clean.file.size() << ")";
      EXPECT_NE(result, std::optional<bool>(true)) << "the file is unchanged, yet the save succeeded";
      EXPECT_EQ(failureText(lastFailure()), failureText(FailureReason::noSpace));
      ++refused;
    }
  }
  EXPECT_GT(refused, 0) << "no save needed more room than was left";
}

INSTANTIATE_TEST_SUITE_P(EveryRow, FaultInjection, testing::ValuesIn(declaredRows()), rowTestName);

}  // namespace
