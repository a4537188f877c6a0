// The folder scan: a worker thread that only enumerates the working folder and hands each audio file
// to the user-interface thread, waiting until its row is built there.
#pragma once

#include <QThread>

#include <exception>
#include <functional>
#include <string>

class CThread : public QThread {
  Q_OBJECT
public:
  using FileHandler = std::function<void(const std::string& fileName)>;

  // addfile runs on the thread of ui for each file found; an error it raises ends the scan.
  CThread(QObject* ui, FileHandler addfile);

  // Requests the stop and waits for the end while the calling (user-interface) thread keeps serving
  // the pending hand-over and the termination event.
  void stopAndWait();

  std::string FileName;

protected:
  void run() override;
  // Shows the error that ended the scan in the application's error box.
  virtual void ReportError();

private:
  // Runs the call on the user-interface thread and waits; an error raised there is raised here.
  void synchronize(const std::function<void()>& call);

  QObject* ui_;
  FileHandler addfile_;
  std::exception_ptr error_;
};
