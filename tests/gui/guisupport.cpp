/*
 * Drives the main window for the tests as a user would and reads back what it shows.
 * ensureApplication() points the settings at a temporary folder, so it has to run before a helper
 * that opens the store or a window. The helpers that start a scan themselves set up their signal
 * spy first and then serve events until the end has come in.
 */
#include "guisupport.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include <cstdlib>

#include <gtest/gtest.h>

#include "recorder.h"
#include "testfiles.h"
#include "workbench/filelist.h"
#include "workbench/mainwindow.h"

void ensureApplication() {
  static TempFolder configFolder;
  // Both statics are set up on the first call alone: the folder lasts until the process exits, and
  // the variables are in place before widgetApplication() runs.
  static const bool pointed = [] {
    ::setenv("XDG_CONFIG_HOME", configFolder.path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", configFolder.path().c_str(), 1);
    return true;
  }();
  (void)pointed;
  widgetApplication();
}

void clearSettings() {
  QSettings store("Quenmar", "Velmora");
  store.clear();
  store.sync();
}

void storeSetting(const char* name, const QVariant& value) {
  QSettings store("Quenmar", "Velmora");
  store.setValue(QString("Settings/") + name, value);
  store.sync();
}

QVariant storedSetting(const char* name) {
  QSettings store("Quenmar", "Velmora");
  return store.value(QString("Settings/") + name);
}

bool waitForScan(TMainForm& window, int scans) {
  // Counts the ends that come after this call. One delivered earlier is missed and the wait runs
  // into its 20 seconds, so call it before events are served again.
  QSignalSpy ended(&window, &TMainForm::scanFinished);
  return QTest::qWaitFor([&] { return ended.count() >= scans; }, 20000);
}

std::unique_ptr<TMainForm> openWindow(const std::string& folder) {
  storeSetting("archive", QString::fromStdString(folder));
  auto window = std::make_unique<TMainForm>();
  // Watching starts before show(), so that an end of the first scan cannot slip by.
  QSignalSpy ended(window.get(), &TMainForm::scanFinished);
  window->show();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000)) << "the first scan did not end";
  return window;
}

void refreshAndWait(TMainForm& window) {
  QSignalSpy ended(&window, &TMainForm::scanFinished);
  window.RefreshAction->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return ended.count() >= 1; }, 20000)) << "the scan did not end";
}

QStringList listedNames(const TMainForm& window) {
  QStringList names;
  for (int row = 0; row < window.filesModel->rowCount(); ++row) names << window.filesModel->row(row).name;
  return names;
}

QString statusText(const TMainForm& window) { return window.StatusBar1[0]->text(); }

bool selectFile(TMainForm& window, const QString& name) {
  const int row = static_cast<int>(listedNames(window).indexOf(name));
  if (row < 0) return false;
  const QModelIndex cell = window.filesModel->index(row, 0);
  // A click reaches only what is in view, and visualRect() answers in viewport coordinates, so the
  // row is scrolled in before its cell is measured.
  window.files->scrollTo(cell);
  QTest::mouseClick(window.files->viewport(), Qt::LeftButton, {}, window.files->visualRect(cell).center());
  return true;
}

QStringList panelTexts(const TMainForm& window) {
  QStringList texts;
  for (const QLineEdit* edit : {window.TitleEdit, window.ArtistEdit, window.AlbumEdit, window.TrackEdit,
                                window.YearEdit, window.GenreEdit, window.CommentEdit, window.CopyrightEdit})
    texts << edit->text();
  return texts;
}
