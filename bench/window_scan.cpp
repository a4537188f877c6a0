// window-scan [--subfolders] [--filter TEXT] FOLDER: the window's folder scan, offscreen: the main
// window opens on FOLDER and the program ends when onterminate has run. Prints the rows listed and
// the time from showing the window to the end of the scan (sorting included), for bench/compare;
// then the longest gap between the ticks of a 10 ms timer over the same time (how long the window
// did not answer), and with --filter the longest of the keystrokes typing TEXT into the filter box
// (and of the one emptying it), each counted until the list is drawn again.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "windowbench.h"
#include "workbench/filelist.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"

namespace {

// The longest time one change of the filter's text takes, the list drawn again included.
qint64 longestKeystrokeMs(TMainForm& window, const QString& text) {
  qint64 longest = 0;
  for (qsizetype typed = 1; typed <= text.size() + 1; ++typed) {
    QElapsedTimer clock;
    clock.start();
    window.FilterEdit->setText(typed <= text.size() ? text.left(typed) : QString());
    QApplication::processEvents();
    longest = std::max(longest, clock.elapsed());
  }
  return longest;
}

}  // namespace

int main(int argc, char** argv) {
  bool subfolders = false;
  const char* filter = nullptr;
  int next = 1;
  for (; next < argc - 1; ++next) {
    if (std::strcmp(argv[next], "--subfolders") == 0) subfolders = true;
    else if (std::strcmp(argv[next], "--filter") == 0 && next + 2 < argc) filter = argv[++next];
    else break;
  }
  if (next != argc - 1) {
    std::fprintf(stderr, "usage: window-scan [--subfolders] [--filter TEXT] FOLDER\n");
    return 2;
  }
  const BenchEnvironment environment;
  QApplication application(argc, argv);
  BenchEnvironment::nameApplication();
  QSettings("Quenmar", "Velmora").setValue("Settings/subfolders", subfolders ? 1 : 0);

  TMainForm window;
  // The folder tree knows absolute paths only.
  AppConfig.archive = std::filesystem::absolute(argv[next]).string();
  QElapsedTimer clock;
  TickProbe probe(10);
  QObject::connect(&window, &TMainForm::scanFinished, [&] {
    const qint64 scanMs = clock.elapsed();
    const qint64 longestGap = probe.stop();
    std::printf("%d rows in %lld ms\n", window.filesModel->rowCount(), static_cast<long long>(scanMs));
    std::printf("longest gap between probe ticks: %lld ms\n", static_cast<long long>(longestGap));
    // After the scan's own events are served, as when the user starts typing.
    QTimer::singleShot(0, [&] {
      if (filter != nullptr)
        std::printf("longest filter keystroke: %lld ms\n",
                    static_cast<long long>(longestKeystrokeMs(window, QString::fromUtf8(filter))));
      QApplication::quit();
    });
  });
  clock.start();
  probe.start();
  window.show();
  return QApplication::exec();
}
