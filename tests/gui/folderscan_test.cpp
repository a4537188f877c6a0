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
  QObject ui;
};

}  // namespace

TEST_F(FolderScan, HandsOverEveryNonEmptyAudioFileOfTheFolderByItsBareName) {
  const std::string notUtf8 = "caf\xE9 \xFF.mp3";
  writeBytes(folder.file(notUtf8), toBytes("data"));
  const std::filesystem::path working = std::filesystem::current_path();
  std::vector<std::string> found;
  CThread scan(&ui, folder.path(), [&](const std::string& name, std::time_t) { found.push_back(name); });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"1.mp3", "2.ogg", "3.APE", "4.wma", "5.mp3", "6.flac", "7.Opus", notUtf8}));
  EXPECT_EQ(std::filesystem::current_path(), working) << "the scan leaves the working folder alone";
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(FolderScan, AnErrorInTheHandOverEndsTheScanWithTheErrorBox) {
  int calls = 0;
  CThread scan(&ui, folder.path(), [&](const std::string&, std::time_t) {
    if (++calls == 2) throw VelmoraError("The file is broken");
  });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: The file is broken"});
}

TEST_F(FolderScan, StoppingStillServesThePendingHandOverAndTheEnd) {
  int calls = 0;
  bool ended = false;
  CThread scan(&ui, folder.path(), [&](const std::string&, std::time_t) { ++calls; });
  QObject::connect(&scan, &QThread::finished, &ui, [&] { ended = true; });
  scan.start();
  // No events are served meanwhile: the worker waits in its first hand-over.
  QThread::msleep(300);
  scan.stopAndWait();
  EXPECT_TRUE(scan.isFinished());
  EXPECT_TRUE(ended) << "the termination event runs before the stop returns";
  EXPECT_EQ(calls, scan.FileName.empty() ? 0 : 1) << "the file handed over before the stop still gets its call";
}

TEST_F(FolderScan, AFolderRemovedBeforeTheScanListsNothing) {
  const std::string gone = folder.file("gone");
  std::filesystem::create_directory(gone);
  std::filesystem::remove(gone);
  int calls = 0;
  CThread scan(&ui, gone, [&](const std::string&, std::time_t) { ++calls; });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(recorder.events.empty());
}
