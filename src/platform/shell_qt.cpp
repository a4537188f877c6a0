#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <utility>

#include "platform/shell.h"

namespace {

ShellHandler& currentHandler() {
  static ShellHandler handler;
  return handler;
}

// A text with a scheme is an address (fully encoded); anything else a local path.
QUrl urlOf(const std::string& target) {
  const QString text = QString::fromStdString(target);
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && url.scheme().size() > 1) return url;
  return QUrl::fromLocalFile(text);
}

bool handOver(const ShellRequest& request) {
  if (currentHandler()) return currentHandler()(request);
  if (request.kind == ShellRequest::Kind::Open) return QDesktopServices::openUrl(urlOf(request.target));
  if (request.kind == ShellRequest::Kind::OpenFile)
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(request.target)));
  return QProcess::startDetached(QString::fromStdString(request.target),
                                 {QString::fromStdString(request.argument)});
}

}  // namespace

ShellHandler setShellHandler(ShellHandler handler) { return std::exchange(currentHandler(), std::move(handler)); }

bool shellOpen(const std::string& target) { return handOver({ShellRequest::Kind::Open, target, {}}); }

bool shellOpenFile(const std::string& path) { return handOver({ShellRequest::Kind::OpenFile, path, {}}); }

bool shellStart(const std::string& program, const std::string& argument) {
  return handOver({ShellRequest::Kind::Start, program, argument});
}
