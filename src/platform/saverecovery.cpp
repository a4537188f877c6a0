#include "platform/saverecovery.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/failurereason.h"
#include "platform/fileeditsession.h"
#include "platform/fileio.h"
#include "platform/journalrecord.h"
#include "platform/savejournal.h"

namespace {

using Action = RecoveryOutcome::Action;

// The file of a record, locked against every other save without waiting for it.
class LockedTarget {
public:
  explicit LockedTarget(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) refusal_ = std::string("it can not be looked at: ") + std::strerror(errno);
      return;
    }
    identity_ = FileIdentity::of(named);
    // Only a regular file is opened: opening a device may already do something.
    if (!S_ISREG(named.st_mode)) return;
    do fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
      refusal_ = std::string("it can not be opened: ") + std::strerror(errno);
      return;
    }
    identity_ = FileIdentity::ofDescriptor(fd_);
    // A save that renamed its new content into place before the lock was taken holds another file.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0 || ::lstat(path.c_str(), &named) != 0 || !identity_ ||
        !identity_->sameFile(FileIdentity::of(named)))
      refusal_ = "another save holds the file";
  }
  ~LockedTarget() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedTarget(const LockedTarget&) = delete;
  LockedTarget& operator=(const LockedTarget&) = delete;

  // Why the file is not held; empty when it is, or when the path names no file.
  const std::string& refusal() const { return refusal_; }
  // Nothing when the path names no file.
  const std::optional<FileIdentity>& identity() const { return identity_; }

private:
  int fd_ = -1;
  std::string refusal_;
  std::optional<FileIdentity> identity_;
};

// The largest size the recorded changes can have left the file at: a longer file was written since.
std::int64_t reachOf(const JournalRecord& record) {
  std::int64_t reach = record.oldSize;
  for (const RecordedRegion& region : record.regions) reach = std::max(reach, region.reach);
  return reach;
}

// The record's file opened for writing, when the path still names the file the record was made for.
int openRecordedFile(const JournalRecord& record) {
  std::int64_t size = 0;
  const int fd = fileio::openFile(record.path, O_WRONLY | O_NOFOLLOW, size);
  const auto opened = fd >= 0 ? FileIdentity::ofDescriptor(fd) : std::nullopt;
  if (opened && opened->sameFile(record.file)) return fd;
  if (fd >= 0) ::close(fd);
  if (opened) errno = ESTALE;
  return -1;
}

// What the system said of a failed step, taken before anything else can change errno; noted too,
// for a save that can not go on.
std::string failedWith(int fd = -1) {
  noteFailureFromErrno(errno);
  const std::string text = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return text;
}

// Empty when the file has its old bytes and size again, on the disk; else why not.
std::string writeBackOldBytes(const JournalRecord& record) {
  const int fd = openRecordedFile(record);
  if (fd < 0) return failedWith();
  // The newest first, so that a region written twice ends with its oldest bytes.
  for (auto region = record.regions.rbegin(); region != record.regions.rend(); ++region)
    if (!fileio::writeAll(fd, region->position, region->oldBytes.data(),
                          static_cast<std::int64_t>(region->oldBytes.size())))
      return failedWith(fd);
  if (::ftruncate(fd, record.oldSize) != 0 || ::fsync(fd) != 0) return failedWith(fd);
  ::close(fd);
  return {};
}

// Empty when the file holds the whole temporary file, on the disk, and the temporary file is gone.
std::string copyOverRecordedFile(const JournalRecord& record) {
  std::int64_t size = 0;
  const int source = fileio::openFile(record.temporaryPath, O_RDONLY | O_NOFOLLOW, size);
  if (source < 0) return failedWith();
  const int target = openRecordedFile(record);
  if (target < 0 || !fileio::copyChecked(source, target, *record.copyOverSize)) {
    const std::string reason = failedWith(source);
    if (target >= 0) ::close(target);
    return reason;
  }
  ::close(target);
  ::close(source);
  if (::unlink(record.temporaryPath.c_str()) != 0) return failedWith();
  fileio::flushFolderOf(record.temporaryPath);
  return {};
}

// Why the file is not the one the save was changing; empty when it is. Larger than the recorded
// changes can have made it is another program's writing.
std::string notTheSavedFile(const JournalRecord& record, const std::optional<FileIdentity>& file,
                            std::int64_t reach) {
  if (!file) return "the file is gone";
  if (!file->sameFile(record.file)) return "another file has taken its place since";
  if (file->size > reach) return "another program has written to it since";
  return {};
}

RecoveryOutcome undoChangeInPlace(const JournalRecord& record, const std::optional<FileIdentity>& file,
                                  bool dryRun) {
  if (std::string reason = notTheSavedFile(record, file, reachOf(record)); !reason.empty())
    return {Action::leftAlone, record.path, reason};
  if (const std::string failure = dryRun ? std::string() : writeBackOldBytes(record); !failure.empty())
    return {Action::failed, record.path, "its old bytes could not be written back: " + failure};
  return {Action::rolledBack, record.path, "a change in place was cut short"};
}

RecoveryOutcome endRewrite(const JournalRecord& record, const std::optional<FileIdentity>& file, bool dryRun) {
  struct stat temporary {};
  if (::lstat(record.temporaryPath.c_str(), &temporary) != 0)
    return {Action::nothingLeft, record.path, "the save had ended, or had not yet changed anything"};
  if (!S_ISREG(temporary.st_mode))
    return {Action::leftAlone, record.temporaryPath, "it is not a file the save wrote"};
  if (!record.copyOverSize) {
    if (!dryRun && ::unlink(record.temporaryPath.c_str()) != 0)
      return {Action::failed, record.temporaryPath, "it could not be removed: " + failedWith()};
    if (!dryRun) fileio::flushFolderOf(record.temporaryPath);
    return {Action::removedCopy, record.temporaryPath,
            "the new content of a save of " + record.path + " cut short before it took the file's place"};
  }
  const std::string keptCopy = "; its new content stays in " + record.temporaryPath;
  if (temporary.st_size != *record.copyOverSize)
    return {Action::leftAlone, record.path, "the new content in " + record.temporaryPath + " is not whole"};
  const std::int64_t reach = std::max<std::int64_t>(record.file.size, *record.copyOverSize);
  if (std::string reason = notTheSavedFile(record, file, reach); !reason.empty())
    return {Action::leftAlone, record.path, reason + keptCopy};
  if (const std::string failure = dryRun ? std::string() : copyOverRecordedFile(record); !failure.empty())
    return {Action::failed, record.path, "its new content could not be copied over it: " + failure};
  return {Action::finished, record.path, "the copy of a save's new content over it was cut short"};
}

// Acts on one whole record whose file is locked (or missing); the record goes unless it is to be tried again.
RecoveryOutcome recoverRecord(const std::string& name, const JournalRecord& record,
                              const std::optional<FileIdentity>& file, bool dryRun) {
  RecoveryOutcome outcome = record.kind == JournalRecord::Kind::inPlace ? undoChangeInPlace(record, file, dryRun)
                                                                        : endRewrite(record, file, dryRun);
  if (record.cutShort) outcome.reason += " (its last entry was cut short)";
  if (!dryRun && outcome.action != Action::failed) removeJournalRecord(name);
  return outcome;
}

bool repairs(Action action) {
  return action == Action::rolledBack || action == Action::finished || action == Action::removedCopy ||
         action == Action::nothingLeft;
}

std::string problemText(RecordProblem problem) {
  switch (problem) {
    case RecordProblem::cut: return "the record is cut short";
    case RecordProblem::otherVersion: return "the record is of another version of Velmora";
    default: return "the record is damaged";
  }
}

// One record of a whole run; nothing when there is nothing to tell (a record vanished, or one of
// this process still being written).
std::optional<RecoveryOutcome> recoverNamed(const std::string& name, bool dryRun) {
  const std::optional<RecordOwner> owner = ownerOfRecord(name);
  const std::optional<ByteBuffer> bytes = readJournalRecord(name);
  if (!owner || !bytes) return std::nullopt;
  RecordProblem problem = RecordProblem::none;
  const std::optional<JournalRecord> record = journalrecord::decode(*bytes, problem);
  const std::string recordPath = journalFolder() + "/" + name;
  if (owner->isRunning() && !owner->isThisProcess())
    return RecoveryOutcome{Action::busy, record ? record->path : recordPath,
                           "a save by process " + std::to_string(owner->pid) + " is running"};
  if (!record) {
    if (owner->isThisProcess()) return std::nullopt;
    if (problem == RecordProblem::otherVersion) return RecoveryOutcome{Action::leftAlone, recordPath, problemText(problem)};
    if (!dryRun) removeJournalRecord(name);
    return RecoveryOutcome{Action::ignored, recordPath, problemText(problem)};
  }
  const LockedTarget target(record->path);
  if (!target.refusal().empty()) return RecoveryOutcome{Action::busy, record->path, target.refusal()};
  return recoverRecord(name, *record, target.identity(), dryRun);
}

}  // namespace

std::vector<RecoveryOutcome> recoverCutSaves(bool dryRun) {
  std::vector<RecoveryOutcome> outcomes;
  for (const std::string& name : journalRecordNames())
    if (std::optional<RecoveryOutcome> outcome = recoverNamed(name, dryRun)) outcomes.push_back(std::move(*outcome));
  return outcomes;
}

bool recoverCutSavesOf(const FileEditSession& session) {
  if (!journalEnabled() || !session.isOpen()) return true;
  bool changed = false, whole = true;
  for (const std::string& name : journalRecordNames()) {
    const std::optional<RecordOwner> owner = ownerOfRecord(name);
    const std::optional<ByteBuffer> bytes = readJournalRecord(name);
    if (!owner || !bytes || (owner->isRunning() && !owner->isThisProcess())) continue;
    RecordProblem problem = RecordProblem::none;
    const std::optional<JournalRecord> record = journalrecord::decode(*bytes, problem);
    const std::optional<FileIdentity> file = FileIdentity::ofDescriptor(session.fd());
    if (!record || !file || (record->path != session.path() && !record->file.sameFile(*file))) continue;
    if (!repairs(recoverRecord(name, *record, file, true).action)) continue;
    const bool done = recoverRecord(name, *record, file, false).action != Action::failed;
    changed = changed || done;
    whole = whole && done;
  }
  if (changed) session.recordOwnChange();
  return whole;
}

std::string describeRecovery(const RecoveryOutcome& outcome, bool dryRun) {
  struct Verbs {
    const char* done;
    const char* dry;
  };
  static constexpr Verbs verbs[] = {
      {"rolled back", "would roll back"},   {"finished", "would finish"},
      {"removed", "would remove"},          {"nothing to do", "nothing to do"},
      {"left alone", "would leave alone"},  {"skipped", "would skip"},
      {"ignored and removed", "would ignore and remove"}, {"failed", "would fail"},
  };
  const Verbs& verb = verbs[static_cast<int>(outcome.action)];
  return std::string(dryRun ? verb.dry : verb.done) + ": " + outcome.subject + " (" + outcome.reason + ")";
}

std::vector<std::string> recoverCutSavesAtStart() {
  std::vector<std::string> lines;
  if (!journalEnabled()) return lines;
  for (const RecoveryOutcome& outcome : recoverCutSaves())
    if (outcome.action != Action::busy && outcome.action != Action::nothingLeft)
      lines.push_back(describeRecovery(outcome, false));
  return lines;
}
