#include "platform/fileeditsession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/filefaults.h"

struct FileEditSession::Edit {
  std::string path;
  int fd = -1;
  FileIdentity found;     // when locked
  struct stat recorded {};  // once made writable

  ~Edit() {
    if (fd >= 0) ::close(fd);  // drops the lock
  }
};

namespace {

thread_local FileEditSession* activeSession = nullptr;

// Another writer that renames its new content into place between our open and our lock leaves us
// holding the old file. Each such round is a save of that writer's, which may win many rounds in a
// row while it saves in a loop, so the rounds are bounded by time, not by count.
constexpr std::chrono::seconds lockRetryLimit{30};

std::optional<std::string> resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool isRegular(const struct stat& status) {
  return S_ISREG(status.st_mode);
}

bool lockWaiting(int fd) {
  if (!filefaults::stepSucceeds()) return false;
  int result;
  do result = ::flock(fd, LOCK_EX);
  while (result != 0 && errno == EINTR);
  return result == 0;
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

FileEditSession::Edit* FileEditSession::begin(const std::string& path) {
  const auto giveUpAt = std::chrono::steady_clock::now() + lockRetryLimit;
  while (std::chrono::steady_clock::now() < giveUpAt) {
    const std::optional<std::string> target = resolved(path);
    struct stat named {};
    // Looked at before opening: opening a device may already do something.
    if (!target || ::lstat(target->c_str(), &named) != 0 || !isRegular(named)) return nullptr;
    auto edit = std::make_unique<Edit>();
    edit->path = *target;
    if (!filefaults::stepSucceeds()) return nullptr;
    do edit->fd = ::open(target->c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (edit->fd < 0 && errno == EINTR);
    struct stat opened {};
    if (edit->fd < 0 || ::fstat(edit->fd, &opened) != 0 || !isRegular(opened) || !lockWaiting(edit->fd))
      return nullptr;
    if (::lstat(target->c_str(), &named) != 0 || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
      continue;
    if (::fstat(edit->fd, &opened) != 0) return nullptr;
    edit->found = FileIdentity::of(opened);
    // "Reset the attributes to normal": writable for the owner, nothing else cleared.
    if ((opened.st_mode & S_IWUSR) == 0 && ::fchmod(edit->fd, (opened.st_mode & 07777) | S_IWUSR) != 0)
      return nullptr;
    if (::fstat(edit->fd, &edit->recorded) != 0) return nullptr;
    return edit.release();
  }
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
  return edit_ != nullptr && (seen == edit_->found || seen == FileIdentity::of(edit_->recorded));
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
  if (edit_ == nullptr || ::fstat(edit_->fd, &edit_->recorded) != 0) return;
  edit_->found = FileIdentity::of(edit_->recorded);
}
