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
    for (const char* name : {"1.mp3", "2.ogg", "3.APE", "4.wma", "5.mp3"}) writeBytes(folder.file(name), toBytes("data"));
    writeBytes(folder.file("empty.mp3"), {});
    writeBytes(folder.file("notes.txt"), toBytes("data"));
    std::filesystem::create_directory(folder.file("sub.mp3"));
    QDir::setCurrent(QString::fromStdString(folder.path()));
  }
  void TearDown() override { QDir::setCurrent(workingFolder); }

  TempFolder folder;
  QString workingFolder = QDir::currentPath();
  Recorder recorder;
  QObject ui;
};

}  // namespace

TEST_F(FolderScan, HandsOverEveryNonEmptyAudioFileOfTheWorkingFolder) {
  std::vector<std::string> found;
  CThread scan(&ui, [&](const std::string& name, std::time_t) { found.push_back(name); });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"1.mp3", "2.ogg", "3.APE", "4.wma", "5.mp3"}));
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(FolderScan, AnErrorInTheHandOverEndsTheScanWithTheErrorBox) {
  int calls = 0;
  CThread scan(&ui, [&](const std::string&, std::time_t) {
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
  CThread scan(&ui, [&](const std::string&, std::time_t) { ++calls; });
  QObject::connect(&scan, &QThread::finished, &ui, [&] { ended = true; });
  scan.start();
  // No events are served meanwhile: the worker waits in its first hand-over.
  QThread::msleep(300);
  scan.stopAndWait();
  EXPECT_TRUE(scan.isFinished());
  EXPECT_TRUE(ended) << "the termination event runs before the stop returns";
  EXPECT_EQ(calls, scan.FileName.empty() ? 0 : 1) << "the file handed over before the stop still gets its call";
}

TEST_F(FolderScan, AWorkingFolderRemovedBeforeTheScanListsNothing) {
  const std::string gone = folder.file("gone");
  std::filesystem::create_directory(gone);
  QDir::setCurrent(QString::fromStdString(gone));
  std::filesystem::remove(gone);
  int calls = 0;
  CThread scan(&ui, [&](const std::string&, std::time_t) { ++calls; });
  scan.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return scan.isFinished(); }, 10000));
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(recorder.events.empty());
}
