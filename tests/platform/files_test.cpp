/*
 * Exercises reading, editing in place, replacing, locking and whole-file writing on real files in
 * temporary folders. An edit starts with a FileEditSession for the path, which an UpdateFile or
 * ReplacementFile then works through; changes last only once flush or commit succeeds. Failure
 * tests arm filefaults with a step number and repeat the same work with the next number until it
 * completes, so that each step fails in its turn. The armed step, the noted failure reason and the
 * lock wait settings carry over between calls, so tests clear or set them again.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <gtest/gtest.h>

#include "permissionchecks.h"
#include "platform/failurereason.h"
#include "testfiles.h"

TEST(Files, InputFileReadsAndReportsShortReads) {
  TempFolder folder;
  writeBytes(folder.file("a"), toBytes("0123456789"));
  InputFile file(folder.file("a"));
  ASSERT_TRUE(file.isOpen());
  EXPECT_EQ(file.size(), 10);
  char buffer[8] = {};
  EXPECT_TRUE(file.readAt(6, buffer, 4));
  EXPECT_EQ(std::string(buffer, 4), "6789");
  // Bytes 8 to 11 are asked for and the file ends after byte 9. readAt counts such a short read as
  // a failure, while read from position 7 returns the 3 bytes that are left.
  EXPECT_FALSE(file.readAt(8, buffer, 4));
  EXPECT_TRUE(file.seek(7));
  EXPECT_EQ(file.read(buffer, 8), 3);
  EXPECT_FALSE(InputFile(folder.file("missing")).isOpen());
  EXPECT_FALSE(InputFile(folder.path()).isOpen());  // a folder is no file
}

TEST(Files, FilesOfTwoGibibytesAndMoreAreOpened) {
  TempFolder folder;
  const std::string big = folder.file("big");
  writeBytes(big, {});
  // 2^31 is one more than a signed 32-bit number can hold, and 2^32 + 1 cut to 32 bits would be 1,
  // so a size kept in too narrow a type shows up.
  for (const std::int64_t size : {std::int64_t{1} << 31, (std::int64_t{1} << 32) + 1}) {
    std::filesystem::resize_file(big, static_cast<std::uintmax_t>(size));  // sparse
    EXPECT_EQ(InputFile(big).size(), size);
    EXPECT_EQ(regularFileSize(big), size);
  }
}

namespace {

// Marks at positions past 2^31 and 2^32 of a sparse file, whose hole reads as zeros.
constexpr std::int64_t largeSize = (std::int64_t{1} << 32) + (3 << 20);
// Each mark is 4 bytes long. The first lies across 2^31, the third across 2^32, and the last
// starts 2 bytes before largeSize, so writing it makes the file 2 bytes longer. The test below
// picks index 3 by number, so the order matters.
const std::vector<std::int64_t> markPositions = {(std::int64_t{1} << 31) - 2, (std::int64_t{1} << 31) + 7,
                                                 (std::int64_t{1} << 32) - 1, (std::int64_t{1} << 32) + (2 << 20),
                                                 largeSize - 2};

// The file, or empty when the disk lacks the room for the few blocks it takes.
std::string makeSparseMarkedFile(const TempFolder& folder) {
  struct statvfs info {};
  // f_bavail counts blocks of f_frsize bytes; it is widened to 64 bits before the multiplication
  // so that the product cannot wrap on a large disk. Less than 64 MiB, or a failed query, counts
  // as no room.
  if (::statvfs(folder.path().c_str(), &info) != 0 || std::uint64_t{info.f_bavail} * info.f_frsize < (64u << 20))
    return {};
  const std::string path = folder.file("large.flac");
  writeBytes(path, {});
  std::filesystem::resize_file(path, largeSize);
  const FileEditSession edit(path);
  UpdateFile file;
  if (!file.open(edit)) return {};
  for (const std::int64_t position : markPositions)
    if (!file.writeAt(position, "MARK", 4)) return {};
  // Changes not flushed are taken back.
  if (!file.flush()) return {};
  return path;
}

}  // namespace

TEST(Files, PositionsPastFourGibibytesAreReadWrittenAndCopied) {
  TempFolder folder;
  const std::string path = makeSparseMarkedFile(folder);
  if (path.empty()) GTEST_SKIP() << "no room for a sparse file in " << folder.path();
  const std::int64_t grownSize = largeSize + 2;  // the last mark runs 2 bytes past the end
  {
    InputFile file(path);
    ASSERT_EQ(file.size(), grownSize);
    char bytes[6] = {};
    for (const std::int64_t position : markPositions) {
      ASSERT_TRUE(file.readAt(position - 1, bytes, 5)) << position;
      // Reading from one byte before the mark also checks that the hole in front of it is still
      // zero. The length 5 has to be given, since the literal starts with a null character.
      EXPECT_EQ(std::string(bytes, 5), std::string("\0MARK", 5)) << position;
    }
    EXPECT_TRUE(file.seek(grownSize - 3));
    // Six bytes are asked for 3 bytes before the end; the position then moves by the 3 read, not
    // by the 6 requested.
    EXPECT_EQ(file.read(bytes, 6), 3);
    EXPECT_EQ(file.position(), grownSize);
  }
  {
    // The scope's block cache numbers blocks past 2^32 / 4096 as well.
    const FileReadScope scope(path);
    InputFile file(path);
    char bytes[4] = {};
    // This mark is in block 2^20 + 512 of 4096 bytes. Its position cut to 32 bits would be 2 MiB,
    // inside the hole, and would read as zeros.
    ASSERT_TRUE(file.readAt(markPositions[3], bytes, 4));
    EXPECT_EQ(std::string(bytes, 4), "MARK");
  }
  {
    const FileEditSession edit(path);
    UpdateFile file;
    ASSERT_TRUE(file.open(edit));
    EXPECT_EQ(file.size(), grownSize);
    // size() reports the new length before the flush, but without the flush the truncation would
    // be taken back on closing.
    ASSERT_TRUE(file.truncate(largeSize));
    EXPECT_EQ(file.size(), largeSize);
    ASSERT_TRUE(file.flush());
  }
  EXPECT_EQ(regularFileSize(path), largeSize);
  // The rest of the file from a position past 2^32: only that part is written.
  const std::string copy = folder.file("copy.flac");
  writeBytes(copy, toBytes("old"));
  {
    const FileEditSession edit(copy);
    InputFile source(path);
    ReplacementFile replacement(edit);
    ASSERT_TRUE(replacement.create());
    ASSERT_TRUE(replacement.write("head", 4));
    // Copies from the given position to the end of the source: here 1 MiB and 1 byte, starting
    // with the zero in front of the mark.
    ASSERT_TRUE(replacement.copyFrom(source, markPositions[3] - 1));
    ASSERT_TRUE(replacement.commit());
  }
  // The truncation cut the last mark in two.
  Bytes expected = toBytes("head");
  // The layout is "head" at 0 to 3, the zero at 4, "MARK" from 5, then zeros up to "MA" in the
  // last two bytes.
  expected.resize(static_cast<std::size_t>(4 + largeSize - (markPositions[3] - 1)), 0);
  std::copy_n("MARK", 4, expected.begin() + 5);
  std::copy_n("MA", 2, expected.end() - 2);
  EXPECT_EQ(readBytes(copy), expected);
}

TEST(Files, ReplacementKeepsPermissionsAndLeavesNoTemporary) {
  TempFolder folder;
  const std::string target = folder.file("song.mp3");
  writeBytes(target, toBytes("old content"));
  ::chmod(target.c_str(), 0640);
  {
    const FileEditSession edit(target);
    // The source is the very file being replaced, opened before the commit. Its bytes from
    // position 4 are "content", which after "new " gives the expected text.
    InputFile source(target);
    ReplacementFile replacement(edit);
    ASSERT_TRUE(replacement.create());
    ASSERT_TRUE(replacement.write("new ", 4));
    ASSERT_TRUE(replacement.copyFrom(source, 4));
    ASSERT_TRUE(replacement.commit());
  }
  EXPECT_EQ(readBytes(target), toBytes("new content"));
  struct stat info {};
  ::stat(target.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"song.mp3"});
}

TEST(Files, EveryFailedReplacementStepLeavesTheFileAsItWas) {
  TempFolder folder;
  const std::string target = folder.file("song.mp3");
  const Bytes original = toBytes("old content");
  // There is no fixed number of steps: the loop ends with the first round that completes. If the
  // work took 9 steps, rounds 1 to 9 would fail and round 10 would succeed with 9 steps taken.
  for (long step = 1;; ++step) {
    writeBytes(target, original);
    filefaults::failAtStep(step);
    bool done = false;
    {
      // These objects live only in this block, so their destructors have run before the folder is
      // listed below, and a temporary file from a failed round must be gone by then.
      const FileEditSession edit(target);
      InputFile source(target);
      ReplacementFile replacement(edit);
      // Opening the session and the source can fail as well, so both are checked first; && stops
      // at the first failure and nothing after it is tried.
      done = edit.isOpen() && source.isOpen() && replacement.create() && replacement.write("new ", 4) &&
             replacement.copyFrom(source, 4) && replacement.commit();
    }
    const long taken = filefaults::stepsTaken();
    filefaults::disarm();
    EXPECT_EQ(folderNames(folder.path()), std::vector<std::string>{"song.mp3"}) << "step " << step;
    if (done) {
      EXPECT_LT(taken, step);  // every step ran before the armed one
      EXPECT_EQ(readBytes(target), toBytes("new content"));
      break;
    }
    EXPECT_EQ(readBytes(target), original) << "step " << step;
  }
}

TEST(Files, UpdateFileWritesInPlaceAndTruncates) {
  TempFolder folder;
  const std::string path = folder.file("a");
  writeBytes(path, toBytes("abcdef"));
  UpdateFile file;
  const FileEditSession edit(path);
  ASSERT_TRUE(file.open(edit));
  // The content goes from "abcdef" to "abXYef", is cut to "abXYe", and the write at 5, exactly the
  // new end, makes it longer by one byte.
  EXPECT_TRUE(file.writeAt(2, "XY", 2));
  EXPECT_TRUE(file.truncate(5));
  EXPECT_TRUE(file.writeAt(5, "!", 1));
  EXPECT_TRUE(file.flush());
  file.close();
  EXPECT_EQ(readBytes(path), toBytes("abXYe!"));
  EXPECT_FALSE(UpdateFile().open(FileEditSession(folder.file("missing"))));
}

// A file this process may not write is refused with its reason, and its mode is never changed. Root
// writes any file, yet not one without a single write bit.
TEST(Files, AnEditOfAFileThatMayNotBeWrittenIsRefusedAndKeepsItsMode) {
  const struct Case {
    const char* name;
    mode_t mode;
    bool otherOwner;  // given to another user, then opened with the permissions held to as anyone's
  } cases[] = {
      {"no write bit", 0444, false},
      {"no bit at all", 0, false},
      {"another user's file that only they may write", 0644, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("a");
    writeBytes(path, toBytes("x"));
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // chown is tried only as root, since others may not give a file away. Without root this case
    // is skipped and the other two still count.
    if (c.otherOwner && (::geteuid() != 0 || ::chown(path.c_str(), 4321, 4321) != 0)) {
      std::cout << "skipped \"" << c.name << "\": needs root to give the file away\n";
      continue;
    }
    clearFailure();
    {
      // The optional holds PermissionChecks for this one case only and lets go of it at the end of
      // the block, before the mode is read.
      std::optional<PermissionChecks> held;
      if (c.otherOwner) held.emplace();
      EXPECT_FALSE(FileEditSession(path).isOpen());
    }
    EXPECT_EQ(lastFailure(), FailureReason::readOnly);
    struct stat info {};
    ::stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
  }
  clearFailure();
  // A missing file is refused too, but with no reason noted, so the value set by clearFailure
  // stays.
  EXPECT_FALSE(FileEditSession(TempFolder().file("missing")).isOpen());
  EXPECT_EQ(lastFailure(), FailureReason::none);
}

// A lock another program keeps is waited for up to the limit, or until the wait is called off.
TEST(Files, ALockHeldElsewhereEndsTheWaitAtItsLimitOrWhenCancelled) {
  TempFolder folder;
  const std::string path = folder.file("a.ogg");
  writeBytes(path, toBytes("x"));
  // An flock lock belongs to the open file description, so this separate open conflicts with the
  // session's lock although both are in the same process. A descriptor opened for reading is
  // enough for an exclusive lock.
  const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  FileEditSession::setLockWaitLimit(std::chrono::milliseconds(300));
  const auto started = std::chrono::steady_clock::now();
  clearFailure();
  EXPECT_FALSE(FileEditSession(path).isOpen());
  EXPECT_EQ(lastFailure(), FailureReason::inUse);
  // Only the lower bound is checked, as a busy machine may take longer; giving up before the limit
  // would fail here.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));

  // With an hour as the limit, only the flag can end the wait in reasonable time. It is true
  // before the session is opened, so the wait is called off from the start.
  FileEditSession::setLockWaitLimit(std::chrono::hours(1));
  const std::atomic<bool> cancelled{true};
  FileEditSession::setLockWaitCancel(&cancelled);
  clearFailure();
  EXPECT_FALSE(FileEditSession(path).isOpen()) << "the wait goes on after it was called off";
  EXPECT_EQ(lastFailure(), FailureReason::inUse);
  // The session class was given the address of a local variable, so it has to be withdrawn before
  // the test returns.
  FileEditSession::setLockWaitCancel(nullptr);

  ::close(holder);
  // Closing the only descriptor has released the lock. The limit must not stay at an hour for this
  // open and for the tests that follow.
  FileEditSession::setLockWaitLimit(std::chrono::seconds(10));
  EXPECT_TRUE(FileEditSession(path).isOpen()) << "the lock, once free, is taken";
}

// Changes in place, each made to fail at every step with a full disk: the file keeps its exact old
// bytes and size and the reason is noted; a change not flushed is taken back when the file closes.
TEST(Files, UpdateFileTakesBackEveryChangeThatFailsOrIsNotFlushed) {
  const struct Case {
    const char* name;
    std::function<bool(UpdateFile&)> change;
    const char* result;
  } cases[] = {
      {"overwrite", [](UpdateFile& file) { return file.writeAt(2, "XY", 2) && file.flush(); }, "abXYefgh"},
      {"grow", [](UpdateFile& file) { return file.writeAt(6, "GROWN", 5) && file.flush(); }, "abcdefGROWN"},
      {"shrink and write", [](UpdateFile& file) { return file.writeAt(1, "S", 1) && file.truncate(3) && file.flush(); },
       "aSc"},
      {"write twice, cut, grow",
       [](UpdateFile& file) {
         // Step by step from "abcdefgh": "12345678", "12zz5678", "12zz", "12zztail!". Bytes are
         // overwritten twice, cut off and written again, so taking this back must restore the
         // first content and not a stage in between.
         return file.writeAt(0, "12345678", 8) && file.writeAt(2, "zz", 2) && file.truncate(4) &&
                file.writeAt(4, "tail!", 5) && file.flush();
       },
       "12zztail!"},
  };
  TempFolder folder;
  const std::string path = folder.file("a");
  const Bytes original = toBytes("abcdefgh");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (long step = 1;; ++step) {
      ASSERT_LT(step, 100) << "the change never succeeds";
      SCOPED_TRACE("failing step " + std::to_string(step));
      writeBytes(path, original);
      clearFailure();
      // ENOSPC is the error the chosen step reports, and it must come out below as the reason
      // noSpace.
      filefaults::failAtStep(step, ENOSPC);
      bool done = false;
      {
        // Both objects are gone before disarm() is called, so the taking back on close also runs
        // with the fault armed.
        const FileEditSession edit(path);
        UpdateFile file;
        done = file.open(edit) && c.change(file);
      }
      filefaults::disarm();
      if (done) {
        EXPECT_EQ(readBytes(path), toBytes(c.result));
        break;
      }
      EXPECT_EQ(readBytes(path), original);
      EXPECT_EQ(lastFailure(), FailureReason::noSpace);
    }
    writeBytes(path, original);
    {
      const FileEditSession edit(path);
      UpdateFile file;
      ASSERT_TRUE(file.open(edit));
      ASSERT_TRUE(c.change(file));
      // Nine bytes are written after the flush and left unflushed. For "aSc" they also make the
      // file longer, so closing must restore both bytes and size, back to the last flush and not
      // to the original.
      ASSERT_TRUE(file.writeAt(0, "unflushed", 9));
    }
    EXPECT_EQ(readBytes(path), toBytes(c.result)) << "a change without its flush stays";
  }
}

TEST(Files, WriteWholeFileMakesOrReplacesARegularFileOnly) {
  TempFolder folder;
  const std::string path = folder.file("cover.jpg");
  EXPECT_TRUE(writeWholeFile(path, toBytes("new image")));
  EXPECT_EQ(readBytes(path), toBytes("new image"));
  writeBytes(path, toBytes("a much longer old content"));
  EXPECT_TRUE(writeWholeFile(path, toBytes("short")));
  EXPECT_EQ(readBytes(path), toBytes("short")) << "nothing of the old content is left behind";

  // A FIFO without a reader must neither block the writer nor take the bytes.
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(writeWholeFile(fifo, toBytes("bytes")));
  // The folder of the path is not created when it is missing, and a path that is itself a folder
  // is refused as well.
  EXPECT_FALSE(writeWholeFile(folder.file("missing/cover.jpg"), toBytes("bytes")));
  EXPECT_FALSE(writeWholeFile(folder.path(), toBytes("bytes")));
}
