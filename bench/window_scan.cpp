// The window's folder scan beside velmora-tag list on the same folder: time from the refresh to
// onterminate, offscreen, and peak memory of each.
//
//   velmora-window-scan FOLDER [ROUNDS]
//
// Make the folder with bench/make-corpus; the files are read once first so that both listers find
// them in the page cache.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QEventLoop>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "workbench/filelist.h"
#include "workbench/mainwindow.h"

extern char** environ;

namespace {

struct Run {
  double milliseconds = 0;
  long peakKilobytes = 0;
};

// One run of velmora-tag list with its output thrown away.
Run timeLister(const char* folder) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char* argv[] = {const_cast<char*>(VELMORA_TAG_PATH), const_cast<char*>("list"), const_cast<char*>(folder), nullptr};
  QElapsedTimer clock;
  clock.start();
  pid_t child = 0;
  Run run;
  if (posix_spawn(&child, VELMORA_TAG_PATH, &actions, nullptr, argv, environ) == 0) {
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.peakKilobytes = usage.ru_maxrss;
  }
  run.milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: velmora-window-scan FOLDER [ROUNDS]\n");
    return 2;
  }
  const QString folder = QDir(argv[1]).absolutePath();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir settings;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
  QApplication application(argc, argv);

  std::vector<double> lister;
  long listerPeak = 0;
  timeLister(argv[1]);  // warms the cache
  for (int round = 0; round < rounds; ++round) {
    const Run run = timeLister(argv[1]);
    lister.push_back(run.milliseconds);
    listerPeak = std::max(listerPeak, run.peakKilobytes);
  }

  QSettings("Quenmar", "Velmora").setValue("Settings/archive", folder);
  TMainForm window;
  // The event loop waits for the hand-overs as the program's own loop does.
  QEventLoop scanning;
  QObject::connect(&window, &TMainForm::scanFinished, &scanning, &QEventLoop::quit);
  window.show();
  scanning.exec();
  std::vector<double> scan;
  for (int round = 0; round < rounds; ++round) {
    QElapsedTimer clock;
    clock.start();
    window.RefreshAction->trigger();
    scanning.exec();
    scan.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);

  const int rows = window.filesModel->rowCount();
  std::printf("folder: %s, %d rows in the window\n", argv[1], rows);
  std::printf("velmora-tag list: median %.1f ms (%.0f files/s), peak RSS %.1f MB\n", median(lister),
              rows / median(lister) * 1000, listerPeak / 1024.0);
  std::printf("window scan (refresh to onterminate): median %.1f ms (%.0f files/s), peak RSS %.1f MB\n",
              median(scan), rows / median(scan) * 1000, usage.ru_maxrss / 1024.0);
  std::printf("window / list: %.2f\n", median(scan) / median(lister));
  return 0;
}
