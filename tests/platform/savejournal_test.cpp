// The journal's records against damage, and against files that changed after their save was cut.
// A record whose header or first entry is cut or damaged is never applied; one cut behind that is
// applied as far as it goes, since each change began only once its entry was flushed. A file that
// another program replaced, wrote or removed since is left alone, and so is a file whose record a
// running save owns, or that another save holds locked.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <functional>

#include "childprocess.h"
#include "journalfolder.h"
#include "platform/fileeditsession.h"
#include "platform/journalrecord.h"
#include "platform/savejournal.h"
#include "platform/saverecovery.h"
#include "platform/updatefile.h"

namespace {

using Action = RecoveryOutcome::Action;

Bytes pattern(std::size_t size, unsigned char seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>(seed + i * 7);
  return bytes;
}

// Where flushing costs nothing, for the tests that recover many records.
std::string fastFolder() { return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : ""; }

ByteBuffer joined(std::initializer_list<ByteBuffer> parts) {
  ByteBuffer all;
  for (const ByteBuffer& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A save in place of a 64-byte file cut by a crash before its flush: 20 bytes written at 10, then the
// file cut to 50; and the record it wrote, a start entry and one entry for each change.
struct CutChange {
  static constexpr std::size_t oldSize = 64, written = 10, writtenCount = 20, cutTo = 50;

  explicit CutChange(const std::string& path) : path(path), before(pattern(oldSize, 1)) {
    writeBytes(path, before);
    struct stat status {};
    ::stat(path.c_str(), &status);
    const ByteSpan old(before);
    const auto size = static_cast<std::int64_t>(oldSize);
    const ByteBuffer start = journalrecord::inPlaceStart(FileIdentity::of(status), path, size);
    const ByteBuffer first = journalrecord::region(written, size, old.subspan(written, writtenCount));
    const ByteBuffer second = journalrecord::region(cutTo, size, old.subspan(cutTo));
    record = joined({start, first, second});
    startEnd = start.size();
    firstEnd = start.size() + first.size();
    after = before;
    const Bytes news = pattern(writtenCount, 100);
    std::copy(news.begin(), news.end(), after.begin() + written);
    after.resize(cutTo);
    const Bytes cut = after;
    // Written into the same file, as the save did.
    std::filesystem::resize_file(path, cutTo);
    const int fd = ::open(path.c_str(), O_WRONLY);
    EXPECT_EQ(::pwrite(fd, cut.data(), cut.size(), 0), static_cast<ssize_t>(cut.size()));
    ::close(fd);
  }

  // What the recovery makes of the file with the record read up to the end of the entries it keeps.
  Bytes recoveredUpTo(std::size_t wholeEnd) const {
    if (wholeEnd >= record.size()) return before;
    Bytes file = wholeEnd >= firstEnd ? Bytes(before.begin(), before.begin() + cutTo) : after;
    file.resize(oldSize, 0);
    return file;
  }

  std::string path;
  Bytes before, after;
  ByteBuffer record;
  std::size_t startEnd = 0, firstEnd = 0;
};

TEST(SaveJournal, ACutOrDamagedRecordIsAppliedOnlyAsFarAsItIsWhole) {
  const JournalFolder journal;
  const TempFolder folder(fastFolder());
  const CutChange change(folder.file("song.mp3"));
  struct Case {
    std::string damage;
    ByteBuffer record;
    std::size_t wholeEnd;  // the record is whole up to here
    bool cutInsideAnEntry;
    bool otherVersion;
  };
  std::vector<Case> cases;
  for (std::size_t length = 0; length < change.record.size(); ++length)
    cases.push_back({"cut to " + std::to_string(length) + " bytes",
                     ByteBuffer(change.record.begin(), change.record.begin() + static_cast<std::ptrdiff_t>(length)),
                     length, length != change.startEnd && length != change.firstEnd, false});
  constexpr std::size_t magicSize = 8, headerSize = 12;
  for (std::size_t at = 0; at < change.record.size(); ++at) {
    ByteBuffer damaged = change.record;
    damaged[at] ^= 0x20;
    const bool inVersion = at >= magicSize && at < headerSize;
    cases.push_back({"byte " + std::to_string(at) + " changed", damaged, at, true, inVersion});
  }
  cases.push_back({"whole", change.record, change.record.size(), false, false});

  for (const Case& test : cases) {
    SCOPED_TRACE(test.damage);
    writeBytes(change.path, change.after);
    const std::string record = journal.placeRecord(test.record);
    const std::vector<RecoveryOutcome> outcomes = recoverCutSaves();
    ASSERT_EQ(outcomes.size(), 1u);
    const RecoveryOutcome& outcome = outcomes.front();
    if (test.otherVersion) {
      EXPECT_EQ(outcome.action, Action::leftAlone);
      EXPECT_EQ(journal.files(), std::vector<std::string>{record}) << "a record of another version went";
      EXPECT_EQ(readBytes(change.path), change.after);
      std::filesystem::remove(journalFolder() + "/" + record);
      continue;
    }
    EXPECT_EQ(journal.files(), std::vector<std::string>{});
    if (test.wholeEnd < change.startEnd) {
      EXPECT_EQ(outcome.action, Action::ignored) << describeRecovery(outcome, false);
      EXPECT_NE(describeRecovery(outcome, false).find(record), std::string::npos);
      EXPECT_EQ(readBytes(change.path), change.after) << "a record without a whole first entry was applied";
      continue;
    }
    EXPECT_EQ(outcome.action, Action::rolledBack) << describeRecovery(outcome, false);
    EXPECT_EQ(outcome.reason.find("cut short)") != std::string::npos, test.cutInsideAnEntry);
    EXPECT_EQ(readBytes(change.path), change.recoveredUpTo(test.wholeEnd));
  }
}

// A save of the record's own running in a child, until the child is told to end (ending at once, as a crash).
class RunningSave {
public:
  explicit RunningSave(const std::string& path) {
    int toChild[2], fromChild[2];
    EXPECT_EQ(::pipe(toChild), 0);
    EXPECT_EQ(::pipe(fromChild), 0);
    child_ = std::make_unique<ChildProcess>([&] {
      ::close(toChild[1]);
      const FileEditSession session(path);
      UpdateFile file;
      const Bytes news = pattern(8, 200);
      const bool written = file.open(session) && file.writeAt(4, news.data(), 8);
      char done = written ? 'w' : 'f';
      (void)::write(fromChild[1], &done, 1);
      (void)::read(toChild[0], &done, 1);
      ::_exit(0);
      return 0;
    });
    ::close(toChild[0]);
    ::close(fromChild[1]);
    char answer = 0;
    EXPECT_EQ(::read(fromChild[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'w') << "the save in the child did not write";
    ::close(fromChild[0]);
    end_ = toChild[1];
  }
  void crash() {
    ::close(end_);
    child_->wait();
  }

private:
  std::unique_ptr<ChildProcess> child_;
  int end_ = -1;
};

TEST(SaveJournal, ARunningSaveIsNotDisturbedAndIsRecoveredOnceItsProcessIsGone) {
  const JournalFolder journal;
  const TempFolder folder;
  const std::string path = folder.file("song.flac");
  const Bytes before = pattern(32, 3);
  writeBytes(path, before);
  RunningSave save(path);
  const Bytes written = readBytes(path);
  ASSERT_NE(written, before);
  std::vector<RecoveryOutcome> outcomes = recoverCutSaves();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes.front().action, Action::busy) << describeRecovery(outcomes.front(), false);
  EXPECT_EQ(readBytes(path), written);
  EXPECT_EQ(journal.files().size(), 1u);

  save.crash();
  outcomes = recoverCutSaves();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes.front().action, Action::rolledBack) << describeRecovery(outcomes.front(), false);
  EXPECT_EQ(readBytes(path), before);
  EXPECT_EQ(journal.files(), std::vector<std::string>{});
}

TEST(SaveJournal, AFileChangedSinceTheCutSaveIsLeftAlone) {
  const Bytes appended = toBytes("appended by another program");
  struct Case {
    const char* change;
    std::function<void(const std::string& path)> make;
    Action action;
    bool recordStays;
  };
  const Case cases[] = {
      {"replaced by another file", [](const std::string& path) {
         writeBytes(path + ".new", pattern(64, 9));
         std::filesystem::rename(path + ".new", path);
       }, Action::leftAlone, false},
      {"grown past what the save could make of it", [&](const std::string& path) {
         Bytes grown = readBytes(path);
         grown.resize(CutChange::oldSize, 0);
         grown.insert(grown.end(), appended.begin(), appended.end());
         writeBytes(path, grown);
       }, Action::leftAlone, false},
      {"removed", [](const std::string& path) { std::filesystem::remove(path); }, Action::leftAlone, false},
      {"held by another save", [](const std::string&) {}, Action::busy, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.change);
    const JournalFolder journal;
    const TempFolder folder;
    const CutChange change(folder.file("song.ape"));
    journal.placeRecord(change.record);
    test.make(change.path);
    const bool exists = std::filesystem::exists(change.path);
    const Bytes changed = exists ? readBytes(change.path) : Bytes{};
    // The lock another save takes, held by another process for as long as the recovery runs.
    std::unique_ptr<ChildProcess> holder;
    if (test.action == Action::busy)
      holder = std::make_unique<ChildProcess>([&] {
        const int fd = ::open(change.path.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        ::pause();
        return 0;
      });
    if (holder) {
      const int fd = ::open(change.path.c_str(), O_RDONLY);
      while (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        ::usleep(1000);
      }
      ::close(fd);
    }
    const std::vector<RecoveryOutcome> outcomes = recoverCutSaves();
    holder.reset();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().action, test.action) << describeRecovery(outcomes.front(), false);
    EXPECT_NE(describeRecovery(outcomes.front(), false).find(change.path), std::string::npos);
    EXPECT_EQ(std::filesystem::exists(change.path), exists);
    if (exists) {
      EXPECT_EQ(readBytes(change.path), changed) << "the file was changed";
    }
    EXPECT_EQ(journal.files().size(), test.recordStays ? 1u : 0u);
  }
}

// A rewrite cut by a crash: its temporary file beside the file, and its record, which says (or not)
// that the copy over the file in place had begun.
TEST(SaveJournal, ACutRewriteEndsWithTheOldOrTheNewContentOrIsLeftAlone) {
  struct Case {
    const char* situation;
    bool copyOverBegun;
    std::function<void(const std::string& path, const std::string& temporary)> change;
    Action action;
    bool fileNew;        // the file ends with the temporary file's content (else as the crash left it)
    bool temporaryStays;
  };
  const Bytes news = pattern(48, 50);
  const Case cases[] = {
      {"cut before the rename", false, [](const std::string&, const std::string&) {}, Action::removedCopy, false,
       false},
      {"cut in the copy over the file", true, [](const std::string& path, const std::string&) {
         Bytes torn = readBytes(path);
         torn.resize(10);
         writeBytes(path, torn);
       }, Action::finished, true, false},
      {"copy over a file replaced since", true, [](const std::string& path, const std::string&) {
         writeBytes(path + ".new", pattern(20, 9));
         std::filesystem::rename(path + ".new", path);
       }, Action::leftAlone, false, true},
      {"copy whose new content is not whole", true, [](const std::string&, const std::string& temporary) {
         std::filesystem::resize_file(temporary, 20);
       }, Action::leftAlone, false, true},
      {"ended, its temporary file gone", true, [](const std::string&, const std::string& temporary) {
         std::filesystem::remove(temporary);
       }, Action::nothingLeft, false, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.situation);
    const JournalFolder journal;
    const TempFolder folder;
    const std::string path = folder.file("song.ogg"), temporary = folder.file(".vlmAbCdEfGhIj");
    writeBytes(path, pattern(32, 1));
    writeBytes(temporary, news);
    struct stat status {};
    ::stat(path.c_str(), &status);
    ByteBuffer record = journalrecord::rewriteStart(FileIdentity::of(status), path, temporary);
    if (test.copyOverBegun) record = joined({record, journalrecord::copyOverBegun(static_cast<std::int64_t>(news.size()))});
    journal.placeRecord(record);
    test.change(path, temporary);
    const Bytes crashed = readBytes(path);
    const Bytes temporaryBytes = std::filesystem::exists(temporary) ? readBytes(temporary) : Bytes{};

    const std::vector<RecoveryOutcome> outcomes = recoverCutSaves();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes.front().action, test.action) << describeRecovery(outcomes.front(), false);
    EXPECT_EQ(readBytes(path), test.fileNew ? news : crashed);
    EXPECT_EQ(std::filesystem::exists(temporary), test.temporaryStays);
    if (test.temporaryStays) {
      EXPECT_EQ(readBytes(temporary), temporaryBytes) << "the new content was changed";
      EXPECT_NE(describeRecovery(outcomes.front(), false).find(temporary), std::string::npos)
          << "the report does not say where the new content is";
    }
    EXPECT_EQ(journal.files(), std::vector<std::string>{});
  }
}

}  // namespace
