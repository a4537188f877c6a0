// The folder scan: a worker thread that enumerates a folder and reads the audio files it finds, and
// hands them to the user-interface thread in batches, reading on while that thread builds their rows.
#pragma once

#include <QSemaphore>
#include <QThread>

#include <ctime>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/folderwalk.h"

// A file the scan found, with what the scan thread read of it.
struct ScannedFile {
  std::string relativePath;  // from the scanned folder (the bare name without sub-folders)
  std::time_t modified = 0;  // from the scan's own look at the folder entry
  RowResult listed;
  ListEntry entry;
  std::exception_ptr readError;  // raised while reading; raised again where the file is taken
};

// The scan thread ("C" for a class of its own beside the library's TThread).
class CThread : public QThread {
  Q_OBJECT
public:
  // Runs on the scan thread for each file found, before its hand-over.
  using FileReader = std::function<void(ScannedFile& file)>;
  // Runs on the thread of ui for each file, in the order found; an error it raises ends the scan.
  using FileHandler = std::function<void(const ScannedFile& file)>;

  CThread(QObject* ui, std::string folder, FileReader read, FileHandler addfile, bool withSubfolders = false);

  // Requests the stop and waits for the end while the calling (user-interface) thread keeps serving
  // the pending hand-overs, which take no more files, and the termination event.
  void stopAndWait();

  // The file last taken on the user-interface thread.
  std::string FileName;
  // Sub-folders skipped because they could not be read; final once the thread has finished.
  std::size_t UnreadableFolders = 0;

protected:
  void run() override;
  // Shows the error that ended the scan in the application's error box.
  virtual void ReportError();

private:
  // Posts the files to the user-interface thread; waits while it is too far behind.
  void handOver(std::vector<ScannedFile>& files);
  // On the user-interface thread: calls addfile for the batch's files, and for batches that came
  // while one of its calls waited (a message box), in order.
  void take(std::vector<ScannedFile> batch);
  // Waits until the user-interface thread has taken every batch handed over.
  void awaitTaken();
  // Runs the call on the user-interface thread and waits; an error raised there is raised here.
  void synchronize(const std::function<void()>& call);

  QObject* ui_;
  std::string folder_;
  FileReader read_;
  FileHandler addfile_;
  bool withSubfolders_;
  std::exception_ptr error_;
  QSemaphore batchesFree_;
  std::deque<std::vector<ScannedFile>> untaken_;  // user-interface thread only
  bool taking_ = false;                           // user-interface thread only
};
