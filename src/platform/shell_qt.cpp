#include <QCoreApplication>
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

// A local file's address built from the path's bytes: a name that is not UTF-8 stays percent-encoded
// in it, where a QString would lose it.
QUrl fileUrl(const std::string& path) {
  return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// A text with a scheme is an address (fully encoded); anything else a local path.
QUrl urlOf(const std::string& target) {
  const QString text = QString::fromStdString(target);
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && url.scheme().size() > 1) return url;
  return fileUrl(target);
}

std::string& desktopOpener() {
  static std::string opener = "xdg-open";
  return opener;
}

bool handOver(const ShellRequest& request) {
  if (currentHandler()) return currentHandler()(request);
  if (request.kind == ShellRequest::Kind::Open) return QDesktopServices::openUrl(urlOf(request.target));
  if (request.kind == ShellRequest::Kind::OpenFile) return QDesktopServices::openUrl(fileUrl(request.target));
  return QProcess::startDetached(QString::fromStdString(request.target),
                                 {QString::fromStdString(request.argument)});
}

}  // namespace

ShellHandler setShellHandler(ShellHandler handler) { return std::exchange(currentHandler(), std::move(handler)); }

bool shellOpen(const std::string& target) { return handOver({ShellRequest::Kind::Open, target, {}}); }

void shellOpenWatched(const std::string& target, std::function<void()> failed) {
  if (currentHandler()) {
    if (!currentHandler()({ShellRequest::Kind::Open, target, {}})) failed();
    return;
  }
  // The opener may stay until the viewer it started ends: it is watched, never waited for, and its
  // output goes nowhere so that the viewer does not write into a closed pipe.
  auto* opener = new QProcess(QCoreApplication::instance());
  opener->setStandardOutputFile(QProcess::nullDevice());
  opener->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int status, QProcess::ExitStatus exit) {
    if (exit != QProcess::NormalExit || status != 0) failed();
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    failed();
    opener->deleteLater();
  });
  opener->start(QString::fromStdString(desktopOpener()), {urlOf(target).toString(QUrl::FullyEncoded)});
}

std::string setDesktopOpener(std::string program) { return std::exchange(desktopOpener(), std::move(program)); }

bool shellOpenFile(const std::string& path) { return handOver({ShellRequest::Kind::OpenFile, path, {}}); }

bool shellStart(const std::string& program, const std::string& argument) {
  return handOver({ShellRequest::Kind::Start, program, argument});
}
