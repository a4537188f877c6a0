// The download of the version file on a worker thread, into the update component's buffer.
#pragma once

#include <QByteArray>
#include <QThread>
#include <chrono>
#include <functional>
#include <string>

class TmGetNewVer;

class TVInfoDownload : public QThread {
  Q_OBJECT
public:
  // A transfer that receives nothing for stallTimeout fails.
  TVInfoDownload(TmGetNewVer* owner, bool showFailure, QByteArray* buffer, std::string address,
                 std::chrono::milliseconds stallTimeout);

  // Ends the transfer early; neither a failure nor the file is then reported.
  void cancel();

protected:
  void run() override { Execute(); }

private:
  void Execute();
  // 0 when the whole file arrived (as many bytes as announced, and no more than a version file can
  // hold), -1 otherwise.
  int DownloadToBuffer(const std::string& address, QByteArray& buffer);
  // Runs on the user-interface thread while the worker waits.
  void DownloadDone();
  // Runs work on the user-interface thread and waits for it, unless the owner is going.
  void callOwnerThread(const std::function<void()>& work);

  TmGetNewVer* owner_;
  bool showFailure_;
  QByteArray* buffer_;
  std::string address_;
  std::chrono::milliseconds stallTimeout_;
  bool failed_ = true;
};
