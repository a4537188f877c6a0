#include "platform/savejournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

#include "platform/fileeditsession.h"
#include "platform/filefaults.h"
#include "platform/fileio.h"
#include "platform/journalrecord.h"
#include "platform/statefolder.h"

namespace {

constexpr const char* recordSuffix = ".rec";
constexpr int createAttempts = 100;

// The process's start time in clock ticks since the boot (field 22 of /proc/PID/stat); nothing for a
// process that is gone or a zombie, 0 when /proc can not tell.
std::optional<std::uint64_t> startTimeOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return std::nullopt;
  std::string line;
  std::getline(stat, line);
  // The command name in parentheses may hold spaces and parentheses itself.
  const std::size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  fields >> field;
  if (field == "Z") return std::nullopt;
  for (int skipped = 4; skipped < 22; ++skipped) fields >> field;
  std::uint64_t started = 0;
  return fields >> started ? started : 0;
}

std::string recordPath(const std::string& name) { return journalFolder() + "/" + name; }

}  // namespace

bool journalEnabled() {
  const char* setting = std::getenv("VELMORA_JOURNAL");
  return setting == nullptr || std::strcmp(setting, "off") != 0;
}

std::string journalFolder() { return velmoraStateFolder() + "/journal"; }

RecordOwner RecordOwner::thisProcess() {
  static const RecordOwner self{::getpid(), startTimeOf(::getpid()).value_or(0)};
  // A forked child is a process of its own.
  if (self.pid != ::getpid()) return {::getpid(), startTimeOf(::getpid()).value_or(0)};
  return self;
}

bool RecordOwner::isRunning() const {
  if (pid <= 0) return false;
  // Without /proc to ask, a process that got the id since can not be told from the owner.
  if (thisProcess().started == 0) return ::kill(pid, 0) == 0 || errno == EPERM;
  const std::optional<std::uint64_t> now = startTimeOf(pid);
  return now && *now == started;
}

std::vector<std::string> journalRecordNames() {
  std::vector<std::string> names;
  DIR* folder = ::opendir(journalFolder().c_str());
  if (folder == nullptr) return names;
  while (const dirent* entry = ::readdir(folder))
    if (ownerOfRecord(entry->d_name)) names.emplace_back(entry->d_name);
  ::closedir(folder);
  std::sort(names.begin(), names.end());
  return names;
}

// "PID-STARTED-NUMBER.rec"
std::optional<RecordOwner> ownerOfRecord(const std::string& name) {
  std::uint64_t numbers[3] = {};
  const char* at = name.data();
  const char* const end = name.data() + name.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0 && (at == end || *at++ != '-')) return std::nullopt;
    const auto [next, error] = std::from_chars(at, end, numbers[i]);
    if (error != std::errc() || next == at) return std::nullopt;
    at = next;
  }
  if (std::string_view(at, static_cast<std::size_t>(end - at)) != recordSuffix || numbers[0] == 0 ||
      numbers[0] > static_cast<std::uint64_t>(INT32_MAX))
    return std::nullopt;
  return RecordOwner{static_cast<pid_t>(numbers[0]), numbers[1]};
}

// Notes no failure: a save that looks for its file's records goes on whatever it finds.
std::optional<ByteBuffer> readJournalRecord(const std::string& name) {
  const int fd = ::open(recordPath(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status {};
  std::optional<ByteBuffer> bytes;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= INT32_MAX) {
    bytes.emplace(static_cast<std::size_t>(status.st_size));
    const auto count = static_cast<std::int32_t>(status.st_size);
    if (fileio::preadAll(fd, 0, bytes->data(), count) != count) bytes.reset();
  }
  ::close(fd);
  return bytes;
}

bool removeJournalRecord(const std::string& name) {
  const std::string path = recordPath(name);
  if (::unlink(path.c_str()) != 0) return fileio::failed();
  fileio::flushFolderOf(path);
  return true;
}

SaveRecord::~SaveRecord() {
  if (fd_ >= 0) ::close(fd_);
}

bool SaveRecord::keepInPlace(const FileEditSession& session, std::int64_t oldSize, std::int64_t position,
                             std::int64_t reach, ByteSpan oldBytes) {
  if (fd_ < 0) {
    if (!journalEnabled()) return true;
    ByteBuffer bytes = journalrecord::inPlaceStart(FileIdentity::of(session.status()), session.path(), oldSize);
    const ByteBuffer first = journalrecord::region(position, reach, oldBytes);
    bytes.insert(bytes.end(), first.begin(), first.end());
    reach_ = std::max(oldSize, reach);
    inPlace_ = true;
    return create(bytes);
  }
  if (oldBytes.empty() && reach <= reach_) return true;
  reach_ = std::max(reach_, reach);
  return append(journalrecord::region(position, reach, oldBytes));
}

bool SaveRecord::beginRewrite(const FileEditSession& session, const std::string& temporaryPath) {
  if (!journalEnabled()) return true;
  inPlace_ = false;
  return create(journalrecord::rewriteStart(FileIdentity::of(session.status()), session.path(), temporaryPath));
}

bool SaveRecord::markCopyOver(std::int64_t temporarySize) {
  return fd_ < 0 || append(journalrecord::copyOverBegun(temporarySize));
}

// Not a file step: once a rewrite is renamed into place, no failure can give the old content back.
bool SaveRecord::drop() {
  if (fd_ < 0) return true;
  if (::unlink(path_.c_str()) != 0) return fileio::failed();
  ::close(fd_);
  fd_ = -1;
  // A change in place that is complete would be undone by its record, were a power cut to bring it
  // back; a rewrite's record would find nothing left to do.
  if (inPlace_) fileio::flushFolderOf(path_);
  return true;
}

bool SaveRecord::create(const ByteBuffer& bytes) {
  static std::atomic<unsigned long> made{0};
  if (!filefaults::stepSucceeds()) return fileio::failed();
  const std::string folder = journalFolder();
  if (!makePrivateFolders(folder)) return fileio::failed();
  const RecordOwner self = RecordOwner::thisProcess();
  for (int attempt = 0; attempt < createAttempts && fd_ < 0; ++attempt) {
    path_ = folder + "/" + std::to_string(self.pid) + "-" + std::to_string(self.started) + "-" +
            std::to_string(++made) + recordSuffix;
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0 && errno != EEXIST) return fileio::failed();
  }
  if (fd_ < 0) return fileio::failed();
  size_ = static_cast<std::int64_t>(bytes.size());
  if (fileio::writeChecked(fd_, 0, bytes.data(), size_) && fileio::flushChecked(fd_)) {
    fileio::flushFolderOf(path_);
    return true;
  }
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
  return false;
}

bool SaveRecord::append(const ByteBuffer& bytes) {
  const auto count = static_cast<std::int64_t>(bytes.size());
  if (!fileio::writeChecked(fd_, size_, bytes.data(), count) || !fileio::flushChecked(fd_)) return false;
  size_ += count;
  return true;
}
