/*
 * Runs the scan thread over a real temporary folder and checks which files it delivers, on which
 * thread, in what order and how it ends. A scan gets an owner object, a folder and two callbacks:
 * the first reads a file on the worker and may fill in its entry, the second takes the file on the
 * owner's thread. The hand-over needs that thread's event loop, so the tests wait with qWaitFor,
 * while the stop test serves no events on purpose. Results gather in locals captured by reference,
 * which therefore have to outlive the scan.
 */
#include "workbench/folderscan.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTest>

#include <algorithm>
#include <filesystem>

#include "guisupport.h"
#include "recorder.h"
#include "platform/errors.h"
#include "testfiles.h"

namespace {

class FolderScan : public ::testing::Test {
protected:
  // Seven files are to be listed, with mixed-case endings among them. An empty .mp3, a .txt and a
  // folder named like an .mp3 must stay out, and the expected counts below build on this seven.
  void SetUp() override {
    ensureApplication();
    for (const char* name : {"1.mp3", "2.ogg", "3.APE", "4.wma", "5.mp3", "6.flac", "7.Opus"})
      writeBytes(folder.file(name), toBytes("data"));
    writeBytes(folder.file("empty.mp3"), {});
    writeBytes(folder.file("notes.txt"), toBytes("data"));
    std::filesystem::create_directory(folder.file("sub.mp3"));
  }

  TempFolder folder;
  Recorder recorder;
  // Made on the test's thread, so ui.thread() is the thread on which the hand-over has to run.
  QObject ui;
};

}  // namespace

TEST_F(FolderScan, ReadsEveryNonEmptyAudioFileOnItsThreadAndHandsItOverInOrder) {
  // 0xE9 opens a three-byte UTF-8 sequence but a space follows, and 0xFF occurs nowhere in UTF-8,
  // so the name survives only when it is carried as plain bytes.
  const std::string notUtf8 = "caf\xE9 \xFF.mp3";
  writeBytes(folder.file(notUtf8), toBytes("data"));
  const std::filesystem::path working = std::filesystem::current_path();
  // The worker appends to read while this thread appends to taken; read is looked at here only
  // after the scan has finished.
  std::vector<std::string> read, taken;
  bool readOnTheUiThread = false, takenElsewhere = false;
  CThread scan(
      &ui, folder.path(),
      [&](ScannedFile& file) {
        // The |= keeps one call on the wrong thread on record, whatever the later calls do.
        readOnTheUiThread |= QThread::currentThread() == ui.thread();
        read.push_back(file.relativePath);
        file.entry.title = "read " + file.relativePath;
      },
      [&](const ScannedFile& file) {
        takenElsewhere |= QThread::currentThread() != ui.thread();
        EXPECT_EQ(file.entry.title, "read " + file.relativePath);
        taken.push_back(file.relativePath);
      });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  EXPECT_FALSE(readOnTheUiThread);
  EXPECT_FALSE(takenElsewhere);
  // This comparison has to come before the sort: a folder is iterated in no fixed order, so the
  // order read is the only one to hold the hand-over to.
  EXPECT_EQ(taken, read);
  std::sort(taken.begin(), taken.end());
  EXPECT_EQ(taken, (std::vector<std::string>{"1.mp3", "2.ogg", "3.APE", "4.wma", "5.mp3", "6.flac", "7.Opus", notUtf8}));
  EXPECT_EQ(std::filesystem::current_path(), working) << "the scan leaves the working folder alone";
  EXPECT_TRUE(recorder.events.empty());
}

// Errors raised in the hand-over or in the read end the scan there; the files before still get their
// calls, none after.
TEST_F(FolderScan, AnErrorEndsTheScanWithTheErrorBox) {
  for (const bool whileReading : {false, true}) {
    recorder.events.clear();
    // Both counters go up before the throw. A throw in the second read leaves one file handed
    // over, so calls is 1; a throw in the second hand-over has already counted itself, so calls is
    // 2.
    int reads = 0;
    int calls = 0;
    CThread scan(
        &ui, folder.path(),
        [&](ScannedFile&) {
          if (++reads == 2 && whileReading) throw VelmoraError("The file is broken");
        },
        [&](const ScannedFile&) {
          if (++calls == 2 && !whileReading) throw VelmoraError("The file is broken");
        });
    scan.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
    EXPECT_EQ(calls, whileReading ? 1 : 2);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"error: The file is broken"});
  }
}

// A message box shown for one file serves events while it is open: batches that arrive meanwhile
// wait their turn, and the scan ends only after every file was taken.
TEST_F(FolderScan, FilesKeepTheirOrderWhenACallWaitsInAnEventLoop) {
  for (int i = 0; i < 300; ++i) writeBytes(folder.file("many" + std::to_string(i) + ".mp3"), toBytes("data"));
  std::vector<std::string> read, taken;
  bool ended = false;
  CThread scan(
      &ui, folder.path(), [&](ScannedFile& file) { read.push_back(file.relativePath); },
      [&](const ScannedFile& file) {
        taken.push_back(file.relativePath);
        // Serves events from inside the second hand-over, so later batches arrive while this call
        // is still open. With the seven files of the fixture, 307 have to come through in order.
        if (taken.size() == 2) QTest::qWait(300);
      });
  QObject::connect(&scan, &QThread::finished, &ui, [&] { ended = true; });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 10000));
  EXPECT_EQ(taken, read);
  EXPECT_EQ(taken.size(), 307u);
}

TEST_F(FolderScan, StoppingServesThePendingHandOversAndTheEnd) {
  for (int i = 0; i < 1000; ++i) writeBytes(folder.file("many" + std::to_string(i) + ".mp3"), toBytes("data"));
  int calls = 0;
  bool ended = false;
  CThread scan(&ui, folder.path(), [](ScannedFile&) {}, [&](const ScannedFile&) { ++calls; });
  QObject::connect(&scan, &QThread::finished, &ui, [&] { ended = true; });
  scan.start();
  // No events are served meanwhile: the worker reads ahead until it waits for the hand-overs.
  QThread::msleep(300);
  // The test serves no events of its own after this line, so the queued finished signal must be
  // delivered within the call for ended to be true.
  scan.stopAndWait();
  EXPECT_TRUE(scan.isFinished());
  EXPECT_TRUE(ended) << "the termination event runs before the stop returns";
  EXPECT_EQ(calls, 0) << "the files handed over before the stop are not taken after it";
}

TEST_F(FolderScan, AFolderRemovedBeforeTheScanListsNothing) {
  // Made and removed again, so the path is a possible one that no longer exists. The scan has to
  // end by itself, with no file and no error box.
  const std::string gone = folder.file("gone");
  std::filesystem::create_directory(gone);
  std::filesystem::remove(gone);
  int calls = 0;
  CThread scan(&ui, gone, [](ScannedFile&) {}, [&](const ScannedFile&) { ++calls; });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(recorder.events.empty());
}
