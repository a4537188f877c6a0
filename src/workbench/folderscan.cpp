#include "workbench/folderscan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QWidget>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/errors.h"
#include "platform/messages.h"
#include "workbench/listing.h"

namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// Files are handed over a few at a time: a round trip between the threads per file costs more than
// reading a small file. The user-interface thread stops taking files from a batch once the budget is
// spent, so input is still served every few milliseconds.
constexpr std::size_t handOverBatch = 64;
constexpr qint64 handOverBudgetMs = 15;

VelmoraError folderError(const char* what, const std::string& folder) {
  return VelmoraError(std::string(what) + " the folder " + folder + ": " + std::strerror(errno));
}

}  // namespace

CThread::CThread(QObject* ui, std::string folder, FileHandler addfile)
    : ui_(ui), folder_(std::move(folder)), addfile_(std::move(addfile)) {}

void CThread::run() {
  error_ = nullptr;
  try {
    std::vector<FoundFile> found;
    const std::unique_ptr<DIR, FolderCloser> folder(::opendir(folder_.c_str()));
    // A folder removed meanwhile holds no files: there is nothing to list and nothing to report.
    if (!folder && errno == ENOENT) return;
    if (!folder) throw folderError("Cannot read", folder_);
    while (!isInterruptionRequested()) {
      errno = 0;
      const dirent* entry = ::readdir(folder.get());
      if (entry == nullptr) {
        if (errno != 0) throw folderError("Cannot go on reading", folder_);
        break;
      }
      struct stat info {};
      // Entries that vanish meanwhile, folders and empty files are passed over.
      if (::fstatat(::dirfd(folder.get()), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode) ||
          !isScanCandidate(entry->d_name, info.st_size))
        continue;
      found.push_back({entry->d_name, info.st_mtime});
      if (found.size() == handOverBatch) handOver(found);
    }
    handOver(found);
  } catch (...) {
    error_ = std::current_exception();
    ReportError();
  }
}

void CThread::handOver(std::vector<FoundFile>& files) {
  std::size_t next = 0;
  while (next < files.size() && !isInterruptionRequested()) {
    synchronize([&] {
      QElapsedTimer spent;
      spent.start();
      // The file handed over gets its call even when a stop came meanwhile; the next ones do not.
      do {
        FileName = files[next].name;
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
