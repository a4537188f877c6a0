#include "platform/replacementfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/fileattributes.h"
#include "platform/fileeditsession.h"
#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/filereadscope.h"
#include "platform/inputfile.h"

namespace {

// Short and not made from the file's name, so it fits beside a name of the longest length; hidden.
std::string temporaryName() {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char random[10] = {};
  if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) return {};
  std::string name = ".vlm";
  for (const unsigned char byte : random) name += letters[byte % (sizeof letters - 1)];
  return name;
}

constexpr int createAttempts = 100;
constexpr std::int32_t copyChunk = 1 << 20;

}  // namespace

ReplacementFile::ReplacementFile(const FileEditSession& session) : session_(session) {}

ReplacementFile::~ReplacementFile() {
  if (!done_) discard();
  else if (fd_ >= 0) ::close(fd_);
}

bool ReplacementFile::create() {
  discard();
  if (!session_.isOpen()) return false;
  FileReadScope::forget(session_.path());
  if (!filefaults::stepSucceeds()) return fileio::failed();
  const std::string folder = fileio::folderOf(session_.path()) + "/";
  for (int attempt = 0; attempt < createAttempts && fd_ < 0; ++attempt) {
    const std::string name = temporaryName();
    if (name.empty() || !record_.beginRewrite(session_, folder + name)) return false;
    fd_ = ::open((folder + name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporaryPath_ = folder + name;
      continue;
    }
    const bool nameTaken = errno == EEXIST;
    if (!nameTaken) fileio::failed();
    record_.drop();
    if (!nameTaken) return false;
  }
  size_ = 0;
  return fd_ >= 0;
}

bool ReplacementFile::write(const void* buffer, std::int32_t count) {
  if (fd_ < 0 || count < 0 || size_ > INT64_MAX - count) return false;
  if (!fileio::writeChecked(fd_, size_, buffer, count)) return false;
  size_ += count;
  return true;
}

bool ReplacementFile::copyFrom(InputFile& source, std::int64_t position, std::int64_t count) {
  if (count < 0) count = source.size() - position;
  if (position < 0 || count < 0 || count > source.size() - position) return false;
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, copyChunk)));
  if (!source.seek(position)) return false;
  while (count > 0) {
    const auto chunk = static_cast<std::int32_t>(std::min<std::int64_t>(count, copyChunk));
    if (!source.readExact(buffer.data(), chunk) || !write(buffer.data(), chunk)) return false;
    count -= chunk;
  }
  return true;
}

bool ReplacementFile::commit() {
  if (fd_ < 0 || !session_.isOpen()) return false;
  // A file with several names keeps its inode, and so does one whose owner or group the new content
  // cannot get (a group member's save): renamed into place, it would change hands.
  const bool inPlace = session_.status().st_nlink > 1 || !fileattributes::keepOwner(session_.status(), fd_);
  // The attributes go first, so that the flush covers them too. The disk takes the new content
  // while the session's check reads it.
  if (!inPlace && !fileattributes::copy(session_.fd(), session_.status(), fd_)) return false;
  fileio::startFlush(fd_);
  if (!session_.newContentPasses(fd_) || !fileio::flushChecked(fd_)) return false;
  const bool committed = inPlace ? copyOverTarget() : renameOverTarget();
  FileReadScope::forget(session_.path());
  return committed;
}

bool ReplacementFile::renameOverTarget() {
  if (!filefaults::stepSucceeds()) return fileio::failed();
  if (!session_.unchanged()) return false;
  // Nobody else knows the new file yet, so the lock is free; once renamed, it keeps the others out.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return fileio::failed();
  if (::rename(temporaryPath_.c_str(), session_.path().c_str()) != 0) return fileio::failed();
  done_ = true;
  session_.continueWith(fd_);
  fd_ = -1;
  fileio::flushFolderOf(session_.path());
  // A record left behind finds no temporary file and goes at the next start: the save stands.
  record_.drop();
  return true;
}

bool ReplacementFile::copyOverTarget() {
  if (!filefaults::stepSucceeds()) return fileio::failed();
  if (!session_.unchanged()) return false;
  int target;
  do target = ::open(session_.path().c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  while (target < 0 && errno == EINTR);
  if (target < 0) return fileio::failed();
  // The whole new size is reserved before the first byte: a full disk then leaves the file whole.
  // The reservation may change the file's change time, never its size: a size other than the one
  // recorded is another program's append during a step (the journal's too), which the copy would cut.
  const auto opened = FileIdentity::ofDescriptor(target);
  const auto reserved = opened && opened->sameFile(FileIdentity::of(session_.status())) &&
                        record_.markCopyOver(size_) && fileio::reserveChecked(target, 0, size_)
                            ? FileIdentity::ofDescriptor(target)
                            : std::nullopt;
  if (!reserved || reserved->size != session_.status().st_size) {
    ::close(target);
    return false;
  }
  // From the first byte written on, the temporary file is the one complete copy: it stays when
  // anything fails, and goes only once the file holds all of it on the disk. A copy cut part way is
  // made once more at once, as the file is not whole until it is.
  done_ = true;
  const bool copied = fileio::copyChecked(fd_, target, size_) || fileio::copyChecked(fd_, target, size_);
  ::close(target);
  if (!copied) return false;
  session_.recordOwnChange();
  discard();
  return true;
}

void ReplacementFile::discard() {
  if (fd_ < 0) return;
  // Only the name this object created, and only while it still names the file it wrote.
  struct stat named {};
  const auto written = FileIdentity::ofDescriptor(fd_);
  if (written && ::lstat(temporaryPath_.c_str(), &named) == 0 && written->sameFile(FileIdentity::of(named)) &&
      ::unlink(temporaryPath_.c_str()) == 0)
    fileio::flushFolderOf(temporaryPath_);
  ::close(fd_);
  fd_ = -1;
  // Once the name is gone for good, its record has nothing left to tell.
  record_.drop();
}
