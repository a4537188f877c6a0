#include "platform/fileeditsession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/failurereason.h"
#include "platform/filefaults.h"
#include "platform/fileio.h"

struct FileEditSession::Edit {
  std::string path;
  int fd = -1;
  struct stat recorded {};  // when locked
  ContentCheck check;

  ~Edit() {
    if (fd >= 0) ::close(fd);  // drops the lock
  }
};

namespace {

thread_local FileEditSession* activeSession = nullptr;
thread_local const std::atomic<bool>* lockWaitCancelled = nullptr;
std::atomic<std::chrono::milliseconds::rep> lockWaitMilliseconds{10000};

// Another writer that renames its new content into place between our open and our lock leaves us
// holding the old file. Each such round is a save of that writer's, which may win many rounds in a
// row while it saves in a loop, so the rounds are bounded by time, not by count.
constexpr std::chrono::seconds lockRetryLimit{30};
constexpr std::chrono::milliseconds lockPollInterval{20};

std::optional<std::string> resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool isRegular(const struct stat& status) {
  return S_ISREG(status.st_mode);
}

// Root may write any file, yet a file without a single write bit is its owner's word that it stays
// as it is.
bool mayWrite(const std::string& path, const struct stat& status) {
  if ((status.st_mode & 0222) == 0) {
    noteFailure(FailureReason::readOnly);
    return false;
  }
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return true;
  if (errno == EACCES || errno == EPERM || errno == EROFS) noteFailure(FailureReason::readOnly);
  else fileio::failed();
  return false;
}

bool cancelled() { return lockWaitCancelled != nullptr && lockWaitCancelled->load(); }

// Polled, so that the wait can end at its limit or when the user stops it.
bool lockWaiting(int fd) {
  if (!filefaults::stepSucceeds()) return fileio::failed();
  const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(lockWaitMilliseconds.load());
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fileio::failed();
    if (cancelled() || std::chrono::steady_clock::now() >= giveUpAt) {
      noteFailure(FailureReason::inUse);
      return false;
    }
    std::this_thread::sleep_for(lockPollInterval);
  }
}

}  // namespace

FileEditSession::FileEditSession(const std::string& path) : requested_(path), outer_(activeSession) {
  for (FileEditSession* session = activeSession; session != nullptr; session = session->outer_)
    if (session->edit_ != nullptr && (session->requested_ == path || session->edit_->path == path)) {
      edit_ = session->edit_;
      break;
    }
  if (edit_ == nullptr) {
    edit_ = begin(path);
    owner_ = edit_ != nullptr;
  }
  activeSession = this;
}

FileEditSession::~FileEditSession() {
  activeSession = outer_;
  if (owner_) delete edit_;
}

void FileEditSession::setLockWaitLimit(std::chrono::milliseconds limit) { lockWaitMilliseconds = limit.count(); }

void FileEditSession::setLockWaitCancel(const std::atomic<bool>* cancelled) { lockWaitCancelled = cancelled; }

FileEditSession::Edit* FileEditSession::begin(const std::string& path) {
  const auto giveUpAt = std::chrono::steady_clock::now() + lockRetryLimit;
  while (std::chrono::steady_clock::now() < giveUpAt) {
    const std::optional<std::string> target = resolved(path);
    struct stat named {};
    // Looked at before opening: opening a device may already do something.
    if (!target || ::lstat(target->c_str(), &named) != 0) {
      fileio::failed();
      return nullptr;
    }
    if (!isRegular(named) || !mayWrite(*target, named)) return nullptr;
    auto edit = std::make_unique<Edit>();
    edit->path = *target;
    if (!filefaults::stepSucceeds()) {
      fileio::failed();
      return nullptr;
    }
    do edit->fd = ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (edit->fd < 0 && errno == EINTR);
    if (edit->fd < 0) {
      fileio::failed();
      return nullptr;
    }
    struct stat opened {};
    if (::fstat(edit->fd, &opened) != 0 || !isRegular(opened) || !lockWaiting(edit->fd)) return nullptr;
    if (::lstat(target->c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      continue;
    // Looked at again under the lock: the mode may have changed while this one waited.
    if (::fstat(edit->fd, &edit->recorded) != 0 || !mayWrite(*target, edit->recorded)) return nullptr;
    return edit.release();
  }
  noteFailure(FailureReason::inUse);
  return nullptr;
}

const std::string& FileEditSession::path() const {
  static const std::string none;
  return edit_ != nullptr ? edit_->path : none;
}

int FileEditSession::fd() const { return edit_ != nullptr ? edit_->fd : -1; }

const struct stat& FileEditSession::status() const {
  static const struct stat none {};
  return edit_ != nullptr ? edit_->recorded : none;
}

bool FileEditSession::unchanged() const {
  if (edit_ == nullptr) return false;
  const auto now = FileIdentity::ofDescriptor(edit_->fd);
  struct stat named {};
  return now && *now == FileIdentity::of(edit_->recorded) && ::lstat(edit_->path.c_str(), &named) == 0 &&
         now->sameFile(FileIdentity::of(named));
}

bool FileEditSession::holds(const FileIdentity& seen) const {
  return edit_ != nullptr && seen == FileIdentity::of(edit_->recorded);
}

void FileEditSession::continueWith(int replacementFd) const {
  if (edit_ == nullptr) {
    ::close(replacementFd);
    return;
  }
  ::close(edit_->fd);
  edit_->fd = replacementFd;
  recordOwnChange();
}

void FileEditSession::recordOwnChange() const {
  if (edit_ != nullptr) ::fstat(edit_->fd, &edit_->recorded);
}

void FileEditSession::checkNewContentWith(ContentCheck check) const {
  if (edit_ != nullptr) edit_->check = std::move(check);
}

bool FileEditSession::checksNewContent() const { return edit_ != nullptr && edit_->check.passes != nullptr; }

void FileEditSession::beforeChangeInPlace() const {
  if (edit_ != nullptr && edit_->check.beforeChangeInPlace) edit_->check.beforeChangeInPlace();
}

bool FileEditSession::newContentPasses(int newContentFd) const {
  return edit_ == nullptr || edit_->check.passes == nullptr || edit_->check.passes(newContentFd);
}
