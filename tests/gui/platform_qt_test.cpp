/*
 * Checks three platform services in separate tests: a named lock with one owner at a time, a guard
 * that turns an escaping exception into a message, and the launch of the desktop's opener.
 * Recorder collects messages as strings, so the tests compare text. The opener test replaces the
 * shell handler and the opener, and hands the previous ones back at its end.
 */
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <filesystem>

#include "guisupport.h"
#include "recorder.h"
#include "platform/errors.h"
#include "platform/instancelock_qt.h"
#include "platform/messagebox_qt.h"
#include "platform/shell.h"
#include "testfiles.h"

TEST(InstanceLock, TheFirstCopyHoldsItAndASecondRunsWithout) {
  ensureApplication();
  // Held by pointer so that the test can end the first owner by reset() while it goes on.
  auto first = std::make_unique<InstanceLock>("VELMORA-test");
  EXPECT_TRUE(first->owned());
  {
    InstanceLock second("VELMORA-test");
    EXPECT_FALSE(second.owned());
  }
  EXPECT_FALSE(InstanceLock("VELMORA-test").owned()) << "the second copy's end leaves the lock with the first";
  first.reset();
  EXPECT_TRUE(InstanceLock("VELMORA-test").owned());
}

TEST(ErrorBox, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
  Recorder recorder;
  bool after = false;
  runGuarded([] { throw VelmoraError("Unable to open help file /x/velmora.chm"); });
  runGuarded([&] { after = true; });
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: Unable to open help file /x/velmora.chm"});
  EXPECT_TRUE(after);
}

// What the desktop's opener is handed: a file's address from the path's exact bytes, an address as
// it stands.
TEST(DesktopOpener, ReceivesFileNamesThatAreNotUtf8Whole) {
  Recorder recorder;
  // An empty handler lets the targets reach the opener script; the one returned is put back last.
  const ShellHandler recording = setShellHandler({});
  TempFolder folder;
  const std::string received = folder.file("received");
  writeBytes(folder.file("opener"), toBytes("#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + received + "\n"));
  std::filesystem::permissions(folder.file("opener"), std::filesystem::perms::owner_all);
  const std::string previous = setDesktopOpener(folder.file("opener"));
  // The lone byte E9 is not valid UTF-8, so it must arrive as %E9, with the space as %20 and the
  // percent sign as %25.
  for (const std::string& target : {std::string("/music/caf\xE9 50%.mp3"), std::string("https://example.test/a?b=c")})
    shellOpenWatched(target, [&] { recorder.events.push_back("failed: " + target); });
  // The two openers run side by side: their lines may come in either order.
  const auto lines = [&] {
    if (!std::filesystem::exists(received)) return QList<QByteArray>();
    const Bytes bytes = readBytes(received);
    // Each line ends in a newline, so two lines split into three parts, and the empty one sorts
    // first.
    QList<QByteArray> split = QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).split('\n');
    std::sort(split.begin(), split.end());
    return split;
  };
  EXPECT_TRUE(QTest::qWaitFor([&] { return lines().size() >= 3; }, 10000));
  // Leaves time for an extra launch or a late failure to appear before the exact comparison.
  QTest::qWait(200);
  EXPECT_EQ(lines(), QList<QByteArray>({"", "file:///music/caf%E9%2050%25.mp3", "https://example.test/a?b=c"}));
  EXPECT_TRUE(recorder.events.empty());
  setDesktopOpener(previous);
  setShellHandler(recording);
}
