// window-convert SOURCE COUNT: the preview of a Convert dialog over COUNT copies of SOURCE, each with a
// track number and title of its own, offscreen:
// the time until the whole preview is shown and the longest pause of the user-interface thread
// meanwhile, seen by a 5 ms timer probe; for tags to names and for names to tags.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/tagsave.h"
#include "windowbench.h"
#include "workbench/convertdialog.h"

namespace {

void measure(ConversionKind kind, const std::vector<std::string>& paths, const std::string& folder) {
  TickProbe probe(5);
  QElapsedTimer clock;
  clock.start();
  probe.start();
  ConvertDialog dialog(kind, paths, folder, nullptr);
  dialog.show();
  QEventLoop loop;
  QObject::connect(&dialog, &ConvertDialog::previewFinished, &loop, &QEventLoop::quit);
  if (!dialog.previewComplete()) loop.exec();
  // The rows drawn after the last slice count too.
  QApplication::processEvents();
  const qint64 longestPause = probe.stop();
  const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  std::printf("%-18s %zu files previewed in %.3f s (%.0f files/s); longest pause of the window %lld ms\n",
              ConvertDialog::caption(kind).toStdString().c_str(), paths.size(), seconds, paths.size() / seconds,
              static_cast<long long>(longestPause));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: window-convert SOURCE COUNT\n");
    return 2;
  }
  const BenchEnvironment environment;
  QApplication application(argc, argv);
  BenchEnvironment::nameApplication();

  const std::filesystem::path source = argv[1];
  const int count = std::stoi(argv[2]);
  const char* tmp = std::getenv("VELMORA_BENCH_TMP");
  QTemporaryDir corpus(QString(tmp != nullptr ? tmp : "/tmp") + "/velmora-convert-XXXXXX");
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/%05d - Artist - Title %05d", i + 1, i + 1);
    paths.push_back(corpus.path().toStdString() + name + source.extension().string());
    std::filesystem::copy_file(source, paths.back());
    // Tags of their own, so that the new names do not clash.
    TagChanges numbered;
    numbered.keys = {{KeyChange::Kind::set, "TRACKNUMBER", {std::to_string(i + 1)}},
                     {KeyChange::Kind::set, "TITLE", {"Song " + std::to_string(i + 1)}}};
    if (!saveTagChanges(paths.back(), numbered)) return 1;
  }
  // Names to tags first: the first dialog also pays for the first drawing of a window.
  measure(ConversionKind::fromName, paths, corpus.path().toStdString());
  measure(ConversionKind::rename, paths, corpus.path().toStdString());
  return 0;
}
