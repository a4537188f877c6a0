// A batch over the selected files on a worker thread with a dispatch table of its own, while a
// progress dialog names the current file and offers to stop between files.
#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>

#include <atomic>
#include <string>
#include <vector>

#include "core/batchedit.h"

// The dialog of a running batch. Before each file the worker waits until the dialog has shown it and
// answered whether to go on, so a stop asked for takes effect before the next file.
class BatchProgressDialog : public QProgressDialog {
  Q_OBJECT
public:
  BatchProgressDialog(const QString& caption, int fileCount, QWidget* parent);
  // Shows the file about to be done; false once the user stopped the batch.
  bool goOn(int index, const QString& path);

signals:
  // The dialog shows the file of that index (from 0), before it is done.
  void fileStarting(int index);

private:
  QElapsedTimer shownAt_;
};

class BatchThread : public QThread {
  Q_OBJECT
public:
  BatchThread(std::vector<std::string> paths, BatchStep step, BatchProgressDialog* dialog);
  const BatchReport& report() const { return report_; }
  // Ends a wait for another program's lock at once; the batch then stops before the next file.
  void cancel() { cancelled_ = true; }

protected:
  void run() override;

private:
  std::vector<std::string> paths_;
  BatchStep step_;
  BatchProgressDialog* dialog_;
  BatchReport report_;
  std::atomic<bool> cancelled_{false};
};

// Runs the step over the files and returns once the batch has ended; the window stays responsive
// meanwhile, its input held by the modal dialog.
BatchReport runBatchWithProgress(QWidget* window, const QString& caption, const std::vector<std::string>& paths,
                                 const BatchStep& step);

// One box saying how many of the files a stopped batch changed and left, and listing every file
// that failed and why; none when the batch ran through without a failure.
void showBatchOutcome(const BatchReport& report, std::size_t fileCount);
