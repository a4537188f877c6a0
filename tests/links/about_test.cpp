/*
 * Checks the about window, which reads the version from a program file, shows it and adds it to
 * the title of its parent window. A Recorder collects reported errors and opened addresses as
 * events. It is made before the window, because the constructor can already report an error.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "links/aboutform.h"
#include "links/siteaddresses.h"
#include "recorder.h"
#include "versionfixture.h"

namespace {

// findChild gives null for an unknown object name, so the names here must match those set in the
// form.
QString labelText(const Taboutform& about, const char* name) { return about.findChild<QLabel*>(name)->text(); }

TEST(AboutForm, ShowsTheVersionAndAppendsItToTheWindowTitleOnce) {
  Recorder recorder;
  TempFolder folder;
  const std::string program = writeVersionedProgram(
      folder, "velmora", versionBlockFixture(0x0409, 1252, {{"FileVersion", "1.0.1.5"}, {"ProductName", "Quenmar Velmora"}}));
  QMainWindow window;
  window.setWindowTitle("Quenmar Velmora");
  Taboutform about(&window, program);

  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora 1.0.1.5");
  EXPECT_EQ(labelText(about, "Label4"), "Version: 1.0.1.5");
  EXPECT_EQ(about.windowTitle(), "About Velmora");
  EXPECT_EQ(about.size(), QSize(300, 274));
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.findChild<QLabel*>("Image1")->pixmap().size(), QSize(300, 101));

  window.show();
  // The second round shows that the button only hides the window, and that showing it again does
  // not add the version to the title twice.
  for (int round = 0; round < 2; ++round) {
    about.show();
    EXPECT_FALSE(about.isModal());
    EXPECT_TRUE(about.isVisible());
    QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(about.isVisible());
  }
  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora 1.0.1.5");
  EXPECT_TRUE(recorder.events.empty());
}

TEST(AboutForm, OpensWithoutVersionWhenTheProgramHasNone) {
  Recorder recorder;
  QMainWindow window;
  window.setWindowTitle("Quenmar Velmora");
  Taboutform about(&window, "/bin/true");
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: Invalid version info record in file /bin/true"});
  EXPECT_EQ(labelText(about, "Label4"), "Version: ");
  EXPECT_EQ(window.windowTitle(), "Quenmar Velmora");
}

TEST(AboutForm, LinkLabelsOpenTheHomePageAndAMailToSupport) {
  Recorder recorder;
  Taboutform about(nullptr, "/bin/true");
  // /bin/true has no version record, so the constructor has already reported an error; what
  // follows should hold the clicks alone.
  recorder.events.clear();
  about.show();
  EXPECT_EQ(labelText(about, "Label5").toStdString(), homePage());
  EXPECT_EQ(labelText(about, "Label6").toStdString(), MakerSupportAddress);
  QTest::mouseClick(about.findChild<QLabel*>("Label5"), Qt::LeftButton);
  QTest::mouseClick(about.findChild<QLabel*>("Label6"), Qt::LeftButton);
  QTest::mouseClick(about.findChild<QLabel*>("Label1"), Qt::LeftButton);  // a plain label
  // Three clicks but two events: Label1 must open nothing.
  EXPECT_EQ(recorder.events, (std::vector<std::string>{"open: " + homePage(),
                                                       std::string("open: mailto:") + MakerSupportAddress}));
}

}  // namespace
