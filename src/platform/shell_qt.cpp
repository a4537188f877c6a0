#include "platform/shell_qt.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

#include <utility>

namespace {

ShellOpener& currentOpener() {
  static ShellOpener opener;
  return opener;
}

bool open(const QUrl& url) {
  if (currentOpener()) return currentOpener()(url);
  return QDesktopServices::openUrl(url);
}

}  // namespace

ShellOpener setShellOpener(ShellOpener opener) { return std::exchange(currentOpener(), std::move(opener)); }

bool shellOpenFile(const std::string& path) { return open(QUrl::fromLocalFile(QString::fromStdString(path))); }

bool shellOpenUrl(const std::string& address) { return open(QUrl(QString::fromStdString(address))); }
