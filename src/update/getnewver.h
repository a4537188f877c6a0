// The update check: fetches the maker's version file and compares it with the running version.
#pragma once

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TmGetNewVer;
class TVInfoDownload;

// What a version file publishes.
struct PublishedVersion {
  std::string version;
  std::string downloadUrl;
};

// The version and download address of a version file; nothing when the file is not well-formed or
// lacks one of the elements that hold them.
std::optional<PublishedVersion> readVersionFile(const QByteArray& data);

// Told the published version and the download address of every evaluated version file.
using TOnGetURLEvent =
    std::function<void(TmGetNewVer* Sender, const std::string& CurrentVersion, const std::string& DownloadURL)>;

class TmGetNewVer : public QObject {
  Q_OBJECT
public:
  explicit TmGetNewVer(QObject* owner);
  // Ends a download that still runs; the user is then told nothing about it.
  ~TmGetNewVer() override;

  std::string URLCurrVerFile;
  std::string SiteName;
  bool FailureDlg = true;
  bool DownloadDlg = true;
  TOnGetURLEvent OnGetURL;

  // Starts a check on a thread of its own and returns at once; ignored while a check runs.
  void CheckNewVersion();
  bool checkRunning() const;

  // Evaluates the downloaded version file and talks to the user (user-interface thread).
  void EvaluateVersionFile();
  // FileVersion, LegalCopyright, ProductName and ProductVersion of the running program, those it
  // has; false when its version block cannot be read.
  bool ReadOwnVersionStrings(std::vector<std::string>& list) const;
  // Whether the published four-part version is newer than the running one; nothing when a part is
  // not a decimal number, which ends the check silently.
  static std::optional<bool> IsNewerVersion(const std::string& published, const std::string& running);

  // The program file that holds the running version; the running program unless set.
  void setOwnExecutable(std::string path) { ownExecutable_ = std::move(path); }
  // How long a transfer may go without receiving anything before it counts as failed.
  void setStallTimeout(std::chrono::milliseconds timeout) { stallTimeout_ = timeout; }

private:
  friend class TVInfoDownload;

  QByteArray buffer_;
  std::unique_ptr<TVInfoDownload> download_;
  // Set while the component goes: a download's last hand-over must then show nothing.
  bool closing_ = false;
  std::string ownExecutable_;
  std::chrono::milliseconds stallTimeout_{30000};
};
