/*
 * Runs a batch on a worker thread while a local event loop keeps the window's thread answering,
 * then puts the outcome into words. Before a file is done, the worker calls into the dialog and
 * blocks until it has the answer. Cancelling also sets an atomic flag at once, for a worker that
 * is waiting for a file lock. The report is read after the thread has ended, so it needs no lock.
 */
#include "workbench/batchrunner.h"

#include <QEventLoop>
#include <QFile>

#include <algorithm>

#include "platform/fileeditsession.h"
#include "platform/messages.h"

namespace {

// "/music/a.mp3" gives "a.mp3"; a path without a slash is shown whole.
QString shownName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return QFile::decodeName(path.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
}

}  // namespace

BatchProgressDialog::BatchProgressDialog(const QString& caption, int fileCount, QWidget* parent)
    : QProgressDialog(parent) {
  setWindowTitle(caption);
  setWindowModality(Qt::WindowModal);
  setRange(0, fileCount);
  setMinimumDuration(0);
  // Closing is left to runBatchWithProgress, where the dialog goes out of scope.
  setAutoClose(false);
  setAutoReset(false);
  setMinimumWidth(360);
}

bool BatchProgressDialog::goOn(int index, const QString& path) {
  // Redrawn a few times a second at most: a thousand small files take about a second.
  if (!shownAt_.isValid() || shownAt_.elapsed() >= 40) {
    setLabelText(path);
    // On a modal dialog setValue also handles pending events, so a click on Cancel can already
    // count in the answer below.
    setValue(index);
    shownAt_.start();
  }
  emit fileStarting(index);
  return !wasCanceled();
}

BatchThread::BatchThread(std::vector<std::string> paths, BatchStep step, BatchProgressDialog* dialog)
    : paths_(std::move(paths)), step_(std::move(step)), dialog_(dialog) {}

void BatchThread::run() {
  // The format objects are not shared between threads.
  const TagDispatch dispatch;
  // The flag lives in this object, so the pointer is taken back before run() ends.
  FileEditSession::setLockWaitCancel(&cancelled_);
  report_ = runBatch(dispatch, paths_, step_, [this](std::size_t index, const std::string& path) {
    bool goOn = true;
    // The lambda may use the worker's locals by reference because the worker waits here. The
    // window's thread must be running an event loop meanwhile, or both would wait forever.
    QMetaObject::invokeMethod(
        dialog_, [&] { goOn = dialog_->goOn(static_cast<int>(index), shownName(path)); },
        Qt::BlockingQueuedConnection);
    return goOn;
  });
  FileEditSession::setLockWaitCancel(nullptr);
}

BatchReport runBatchWithProgress(QWidget* window, const QString& caption, const std::vector<std::string>& paths,
                                 const BatchStep& step) {
  BatchProgressDialog dialog(caption, static_cast<int>(paths.size()), window);
  BatchThread thread(paths, step, &dialog);
  QEventLoop loop;
  QObject::connect(&thread, &QThread::finished, &loop, &QEventLoop::quit);
  QObject::connect(&dialog, &QProgressDialog::canceled, &thread, &BatchThread::cancel, Qt::DirectConnection);
  dialog.show();
  thread.start();
  // Has to run before wait(): the worker's blocking calls into the dialog are answered from this
  // loop. wait() then covers the short time between the finished signal and the real end of the
  // thread.
  loop.exec();
  thread.wait();
  return thread.report();
}

void showBatchOutcome(const BatchReport& report, std::size_t fileCount) {
  if (report.failures.empty() && !report.cancelled) return;
  std::string text;
  if (report.cancelled) {
    // With 10 files, 3 changed and 1 failed, 6 are left. The min keeps the unsigned subtraction
    // from wrapping.
    const std::size_t left = fileCount - std::min(fileCount, report.changed.size() + report.failures.size());
    text = "Stopped: " + std::to_string(report.changed.size()) + " of " + std::to_string(fileCount) +
           " files were changed, " + std::to_string(left) + (left == 1 ? " was" : " were") + " left as they were.";
  }
  if (!report.failures.empty()) {
    text += (text.empty() ? "" : "\n") + std::to_string(report.failures.size()) +
            (report.failures.size() == 1 ? " file was not changed:" : " files were not changed:");
    // The path is put in front only where the reason does not name it already.
    for (const BatchFailure& failure : report.failures)
      text += "\n" + (failure.reason.find(failure.path) == std::string::npos ? failure.path + ": " + failure.reason
                                                                           : failure.reason);
  }
  showMessage(report.failures.empty() ? MessageKind::Information : MessageKind::Warning, text);
}
