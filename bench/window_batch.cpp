// window-batch SOURCE COUNT: a batch "Save Tag" in the main window, offscreen. COUNT copies of SOURCE
// are listed, all selected, a new title and album typed, and saved; prints the files per second and
// the longest pause of the user-interface thread during the batch, seen by a 5 ms timer probe.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>

#include "windowbench.h"
#include "workbench/filelist.h"
#include "workbench/mainwindow.h"
#include "workbench/settings.h"

namespace {

// As typing would: the text, then the signal that marks the box edited.
void type(QLineEdit* edit, const QString& text) {
  edit->setText(text);
  emit edit->textEdited(text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window-batch SOURCE COUNT\n");
    return 2;
  }
  const BenchEnvironment environment;
  QApplication application(argc, argv);
  BenchEnvironment::nameApplication();

  const std::filesystem::path source = argv[1];
  const int count = std::stoi(argv[2]);
  const char* tmp = std::getenv("VELMORA_BENCH_TMP");
  QTemporaryDir corpus(QString(tmp != nullptr ? tmp : "/tmp") + "/velmora-batch-XXXXXX");
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05d", i);
    std::filesystem::copy_file(source, corpus.path().toStdString() + "/" + name + source.extension().string());
  }

  TMainForm window;
  AppConfig.archive = corpus.path().toStdString();
  QObject::connect(&window, &TMainForm::scanFinished, [&] {
    window.files->selectAll();
    type(window.TitleEdit, "A New Title");
    type(window.AlbumEdit, "A New Album");
    TickProbe probe(5);
    QElapsedTimer clock;
    clock.start();
    probe.start();
    window.SaveTagAction->trigger();
    const qint64 longestPause = probe.stop();
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    std::printf("%d files in %.3f s: %.0f files/s; longest pause of the window %lld ms\n", count, seconds,
                count / seconds, static_cast<long long>(longestPause));
    QApplication::quit();
  });
  window.show();
  return QApplication::exec();
}
