#include "workbench/folderscan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/messages.h"

namespace {

// Files are handed over a few at a time: a round trip between the threads per file costs more than
// reading a small file. The user-interface thread stops taking files from a batch once the budget is
// spent, so input is still served every few milliseconds.
constexpr std::size_t handOverBatch = 64;
constexpr qint64 handOverBudgetMs = 15;

VelmoraError folderError(const UnreadableFolder& folder) {
  return VelmoraError(std::string(folder.opened ? "Cannot go on reading" : "Cannot read") + " the folder " +
                      folder.path + ": " + std::strerror(folder.error));
}

}  // namespace

CThread::CThread(QObject* ui, std::string folder, FileHandler addfile, bool withSubfolders)
    : ui_(ui), folder_(std::move(folder)), addfile_(std::move(addfile)), withSubfolders_(withSubfolders) {}

void CThread::run() {
  error_ = nullptr;
  try {
    std::vector<WalkedFile> found;
    FolderWalkCalls calls;
    calls.found = [&](WalkedFile file) {
      found.push_back(std::move(file));
      if (found.size() == handOverBatch) handOver(found);
    };
    // A folder removed meanwhile holds no files: there is nothing to list and nothing to report.
    // Sub-folders that cannot be read are skipped and only counted.
    calls.unreadable = [](const UnreadableFolder& folder) {
      if (folder.walkedFolder && (folder.opened || folder.error != ENOENT)) throw folderError(folder);
    };
    calls.stopped = [this] { return isInterruptionRequested(); };
    UnreadableFolders = walkFolder(folder_, withSubfolders_, calls);
    handOver(found);
  } catch (...) {
    error_ = std::current_exception();
    ReportError();
  }
}

void CThread::handOver(std::vector<WalkedFile>& files) {
  std::size_t next = 0;
  while (next < files.size() && !isInterruptionRequested()) {
    synchronize([&] {
      QElapsedTimer spent;
      spent.start();
      // The file handed over gets its call even when a stop came meanwhile; the next ones do not.
      do {
        FileName = files[next].relativePath;
        addfile_(FileName, files[next].modified);
        ++next;
      } while (next < files.size() && !isInterruptionRequested() && spent.elapsed() < handOverBudgetMs);
    });
  }
  files.clear();
}

void CThread::ReportError() {
  std::string message = "Unknown error";
  try {
    std::rethrow_exception(error_);
  } catch (const std::exception& error) {
    message = error.what();
  } catch (...) {
  }
  try {
    synchronize([&message] {
      if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
      showMessage(MessageKind::Error, message);
    });
  } catch (...) {
    // Nothing is left to report to once the box itself fails.
  }
}

void CThread::synchronize(const std::function<void()>& call) {
  std::exception_ptr raised;
  QMetaObject::invokeMethod(
      ui_,
      [&] {
        try {
          call();
        } catch (...) {
          raised = std::current_exception();
        }
      },
      Qt::BlockingQueuedConnection);
  if (raised) std::rethrow_exception(raised);
}

void CThread::stopAndWait() {
  requestInterruption();
  QEventLoop loop;
  connect(this, &QThread::finished, &loop, &QEventLoop::quit);
  // finished() is emitted before isRunning() turns false, so a signal missed here has its quit queued.
  if (isRunning()) loop.exec(QEventLoop::ExcludeUserInputEvents);
  wait();
  // The termination event of this scan is delivered now, before anything of the next one starts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}
