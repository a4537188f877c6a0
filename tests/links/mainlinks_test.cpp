/*
 * Triggers the actions of a real main window and checks, by recorded events and the window's own
 * members, which address, program or check each one leads to. A separate first test reads the
 * version block out of the built program on disk. The fixture is constructed anew for each test,
 * so events and window state do not carry over, but within a test the events add up in order until
 * they are cleared.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTest>
#include <QToolBar>

#include "links/aboutform.h"
#include "links/gsfileversioninfo.h"
#include "links/launchers.h"
#include "links/siteaddresses.h"
#include "recorder.h"
#include "testfiles.h"
#include "update/getnewver.h"
#include "workbench/mainwindow.h"

namespace {

// VELMORA_BINARY_DIR must be set in the environment before the tests run, since the string is
// built straight from what getenv returns.
std::string builtProgram() { return std::string(std::getenv("VELMORA_BINARY_DIR")) + "/velmora"; }

TEST(OwnVersion, TheBuiltProgramCarriesItsVersionBlock) {
  TgsFileVersionInfo info;
  info.setFilename(builtProgram());
  EXPECT_EQ(info.LanguageInfo(), "040904E4");
  EXPECT_EQ(info.FileVersion(), "1.0.1.5");
  EXPECT_EQ(info.ProductVersion(), "1.0.1.5");
  // The last of the four parts of the version, here the 5 of 1.0.1.5.
  EXPECT_EQ(info.GetBuildOnly(), "5");
  EXPECT_EQ(info.CompanyName(), "Quenmar");
  EXPECT_EQ(info.ProductName(), "Quenmar Velmora");
  EXPECT_EQ(info.FileDescription(), "Velmora");
  EXPECT_EQ(info.InternalName(), "velmora");
  EXPECT_EQ(info.LegalCopyright(), MakerCopyright);
  EXPECT_EQ(info.Comments(), "n/a");  // empty in the block
}

// The main window with its settings in a folder of their own, not shown (so no scan starts).
class MainWindowLinks : public testing::Test {
protected:
  MainWindowLinks() { QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(settings.path())); }

  TempFolder settings;
  // Declared before the window, so it exists while the window is constructed and, as members are
  // destroyed in reverse order, is still there while the window is torn down.
  Recorder recorder;
  TMainForm window;
};

TEST_F(MainWindowLinks, HelpMenuOpensTheManualAndTheProductPage) {
  window.HelpAction->trigger();  // no manual beside the test program
  window.websiteAction->trigger();
  EXPECT_EQ(recorder.events,
            (std::vector<std::string>{"error: Unable to open help file " +
                                          QCoreApplication::applicationDirPath().toStdString() + "/velmora.html",
                                      "open: " + productPage()}));
}

TEST_F(MainWindowLinks, AboutShowsTheBoxAndTheTitleCarriesTheVersionOnce) {
  window.aboutform = new Taboutform(&window, builtProgram());
  // The version is in the title as soon as the box has been constructed, before it is shown.
  // Checking again after two rounds of opening and closing shows that it is not appended a second
  // time.
  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora 1.0.1.5");
  for (int round = 0; round < 2; ++round) {
    window.AboutAction->trigger();
    EXPECT_TRUE(window.aboutform->isVisible());
    window.aboutform->close();
  }
  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora 1.0.1.5");
}

TEST_F(MainWindowLinks, ToolsMenuAndToolBarStartTheSiblingPrograms) {
  // Stops the test on a different count, because the loop below uses one index for both lists.
  ASSERT_EQ(window.LaunchActions.size(), SiblingPrograms.size());
  for (std::size_t row = 0; row < SiblingPrograms.size(); ++row) {
    // Emptying the list makes back() the last event of this trigger; the page address comes after
    // the message about the missing program.
    recorder.events.clear();
    window.LaunchActions[row]->trigger();  // none is installed
    EXPECT_EQ(recorder.events.back(), "open: " + siblingWebPage(SiblingPrograms[row]));
  }
  // The launch buttons close the bar: with 12 actions the separator would be at index 7 and the
  // buttons at 8 to 11. Comparing pointers shows that the bar holds the very actions of
  // LaunchActions, not copies.
  const QList<QAction*> buttons = window.ToolBar1->actions();
  ASSERT_GE(buttons.size(), 4);
  EXPECT_TRUE(buttons[buttons.size() - 5]->isSeparator());
  for (std::size_t place = 0; place < SiblingToolBarRows.size(); ++place)
    EXPECT_EQ(buttons[buttons.size() - 4 + static_cast<qsizetype>(place)], window.LaunchActions[SiblingToolBarRows[place]]);
}

TEST_F(MainWindowLinks, CheckUpdatesRunsTheWindowsChecker) {
  EXPECT_EQ(window.updateChecker->URLCurrVerFile, versionFileAddress());
  EXPECT_EQ(window.updateChecker->SiteName, MakerWebHost);
  // Listening without a port number lets the system pick a free one. The port is read before
  // close(), after which serverPort() gives 0, and with the listener gone the download is refused
  // at once without leaving the machine.
  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  window.updateChecker->URLCurrVerFile = "http://127.0.0.1:" + std::to_string(closed.serverPort()) + "/velmora.xml";
  closed.close();
  window.UpdateAction->trigger();
  // The check goes on after trigger() returns, so qWait keeps the event loop running until it
  // ends. The limit of 10 seconds keeps a check that never ends from hanging the test.
  QElapsedTimer timer;
  timer.start();
  while (window.updateChecker->checkRunning() && timer.elapsed() < 10000) QTest::qWait(5);
  ASSERT_EQ(recorder.events.size(), 2u);
  EXPECT_EQ(recorder.events[0], "error: Unable to download file.");
}

}  // namespace
