// window-scan FOLDER: the window's folder scan, offscreen: the main window opens on FOLDER and the
// program ends when onterminate has run. Prints the rows listed and the time from showing the window
// to the end of the scan (sorting included), for bench/compare.
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

#include "workbench/filelist.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window-scan FOLDER\n");
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Settings of their own: every type listed, nothing of the user's remembered.
  QTemporaryDir settingsFolder;
  qputenv("XDG_CONFIG_HOME", settingsFolder.path().toLocal8Bit());
  QApplication application(argc, argv);
  QApplication::setApplicationName("Velmora");
  QApplication::setOrganizationName("Quenmar");

  TMainForm window;
  AppConfig.archive = argv[1];
  QElapsedTimer clock;
  QObject::connect(&window, &TMainForm::scanFinished, [&] {
    std::printf("%d rows in %lld ms\n", window.filesModel->rowCount(), static_cast<long long>(clock.elapsed()));
    QApplication::quit();
  });
  clock.start();
  window.show();
  return QApplication::exec();
}
