// The folder scan: a worker thread that only enumerates a folder and hands the audio files to the
// user-interface thread, waiting until their rows are built there.
#pragma once

#include <QThread>

#include <ctime>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "workbench/folderwalk.h"

// The scan thread ("C" for a class of its own beside the library's TThread).
class CThread : public QThread {
  Q_OBJECT
public:
  // The file's last change comes from the scan's own look at the folder entry.
  using FileHandler = std::function<void(const std::string& fileName, std::time_t modified)>;

  // addfile runs on the thread of ui for each file found in the folder, given its path relative to the
  // folder (the bare name without sub-folders); an error it raises ends the scan.
  CThread(QObject* ui, std::string folder, FileHandler addfile, bool withSubfolders = false);

  // Requests the stop and waits for the end while the calling (user-interface) thread keeps serving
  // the pending hand-over and the termination event.
  void stopAndWait();

  std::string FileName;
  // Sub-folders skipped because they could not be read; final once the thread has finished.
  std::size_t UnreadableFolders = 0;

protected:
  void run() override;
  // Shows the error that ended the scan in the application's error box.
  virtual void ReportError();

private:
  // Calls addfile for the names on the user-interface thread, in as few hand-overs as keep it responsive.
  void handOver(std::vector<WalkedFile>& files);
  // Runs the call on the user-interface thread and waits; an error raised there is raised here.
  void synchronize(const std::function<void()>& call);

  QObject* ui_;
  std::string folder_;
  FileHandler addfile_;
  bool withSubfolders_;
  std::exception_ptr error_;
};
