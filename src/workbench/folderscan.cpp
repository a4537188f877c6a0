#include "workbench/folderscan.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QWidget>

#include <cerrno>
#include <cstring>

#include "platform/errors.h"
#include "platform/messages.h"

namespace {

// Files are handed over a few at a time: a round trip between the threads per file costs more than
// building a row.
constexpr std::size_t handOverBatch = 64;
// How many batches the scan thread reads ahead of the user-interface thread.
constexpr int batchesAhead = 4;

VelmoraError folderError(const UnreadableFolder& folder) {
  return VelmoraError(std::string(folder.opened ? "Cannot go on reading" : "Cannot read") + " the folder " +
                      folder.path + ": " + std::strerror(folder.error));
}

}  // namespace

CThread::CThread(QObject* ui, std::string folder, FileReader read, FileHandler addfile, bool withSubfolders)
    : ui_(ui),
      folder_(std::move(folder)),
      read_(std::move(read)),
      addfile_(std::move(addfile)),
      withSubfolders_(withSubfolders),
      batchesFree_(batchesAhead) {}

void CThread::run() {
  error_ = nullptr;
  std::exception_ptr walkError;
  try {
    std::vector<ScannedFile> found;
    FolderWalkCalls calls;
    calls.found = [&](WalkedFile file) {
      ScannedFile& scanned = found.emplace_back();
      scanned.relativePath = std::move(file.relativePath);
      scanned.modified = file.modified;
      try {
        read_(scanned);
      } catch (...) {
        scanned.readError = std::current_exception();
      }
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
    walkError = std::current_exception();
  }
  // The rows of the files found before an error are built before it is shown.
  awaitTaken();
  if (!error_) error_ = walkError;
  if (error_) ReportError();
}

void CThread::handOver(std::vector<ScannedFile>& files) {
  if (files.empty() || isInterruptionRequested()) return;
  auto batch = std::make_shared<std::vector<ScannedFile>>(std::move(files));
  files.clear();
  batchesFree_.acquire();
  QMetaObject::invokeMethod(ui_, [this, batch] { take(std::move(*batch)); }, Qt::QueuedConnection);
}

void CThread::take(std::vector<ScannedFile> batch) {
  untaken_.push_back(std::move(batch));
  if (taking_) return;
  taking_ = true;
  while (!untaken_.empty()) {
    const std::vector<ScannedFile> files = std::move(untaken_.front());
    untaken_.pop_front();
    for (const ScannedFile& file : files) {
      if (isInterruptionRequested()) break;
      try {
        FileName = file.relativePath;
        if (file.readError) std::rethrow_exception(file.readError);
        addfile_(file);
      } catch (...) {
        error_ = std::current_exception();
        requestInterruption();
      }
    }
    batchesFree_.release();
  }
  taking_ = false;
}

void CThread::awaitTaken() {
  batchesFree_.acquire(batchesAhead);
  batchesFree_.release(batchesAhead);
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
