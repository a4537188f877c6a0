/*
 * Keeps a record on disk of what each save changed, in one folder per file path, so that the saves
 * can be listed later, newest first. keepSave writes a record and now and then prunes the oldest
 * by age and total size; keptSavesOf reads them back and passes over the damaged ones. Records are
 * guarded by a checksum instead of flushing, and failures to write are dropped silently because
 * the history must not make a save fail. The mutex covers the limits, the save counter and pruning
 * within this process; other processes are met through exclusive creation of record files.
 */
#include "core/savehistory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>

#include "core/savedtagbytes.h"
#include "platform/crc32.h"
#include "platform/files.h"
#include "platform/savejournal.h"
#include "platform/statefolder.h"

namespace fs = std::filesystem;

namespace {

// Stands at the front of each record; readRecord passes over a file that begins otherwise.
constexpr std::string_view magic = "VLMHIST1";
constexpr const char* recordSuffix = ".save";
// A record beyond this is damage: a tag with its pictures is far smaller.
constexpr std::int64_t largestRecord = std::int64_t{1} << 30;
// A process prunes the whole history at its first save when no process did for an hour, and after
// every so many saves of its own.
constexpr int savesBetweenPrunes = 256;
constexpr std::int64_t secondsBetweenPrunes = 3600;
constexpr const char* pruneMarker = "/pruned";

std::mutex historyMutex;
HistoryLimits limits;
int savesSincePrune = -1;  // -1 before the first save

// One path, one folder; the record names the path too, for the rare hash two paths share.
std::string absolutePath(const std::string& path) {
  // Normalised by text only: "/m/a/../b" becomes "/m/b", but symbolic links are not followed, so a
  // file reached through a link has a history of its own.
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

std::string folderOfPath(const std::string& absolute) {
  // Sixteen hexadecimal digits of the 64-bit hash and the closing zero.
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(XXH3_64bits(absolute.data(), absolute.size())));
  return historyFolder() + "/" + name;
}

std::int64_t nowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void appendIdentity(ByteBuffer& out, const FileIdentity& identity) {
  // Widened to 64 bits so that the record does not depend on the size of the system's types.
  // takeIdentity reads the numbers back by position.
  for (const auto number : {static_cast<std::uint64_t>(identity.device), static_cast<std::uint64_t>(identity.inode),
                            static_cast<std::uint64_t>(identity.size), static_cast<std::uint64_t>(identity.changed.tv_sec),
                            static_cast<std::uint64_t>(identity.changed.tv_nsec)})
    appendLittleEndian64(out, number);
}

std::optional<FileIdentity> takeIdentity(ByteSpan& bytes) {
  std::uint64_t numbers[5];
  for (std::uint64_t& number : numbers) {
    const std::optional<std::uint64_t> taken = takeLittleEndian64(bytes);
    if (!taken) return std::nullopt;
    number = *taken;
  }
  FileIdentity identity;
  identity.device = static_cast<dev_t>(numbers[0]);
  identity.inode = static_cast<ino_t>(numbers[1]);
  identity.size = static_cast<off_t>(numbers[2]);
  identity.changed.tv_sec = static_cast<time_t>(numbers[3]);
  identity.changed.tv_nsec = static_cast<long>(numbers[4]);
  return identity;
}

// Magic, path, time, identity, what the save took, then a CRC-32 of all before it.
ByteBuffer recordBytes(const std::string& absolute, std::int64_t savedAt, const FileIdentity& after,
                       const SavedTag& saved) {
  ByteBuffer bytes(magic.begin(), magic.end());
  appendSizedText(bytes, absolute);
  appendLittleEndian64(bytes, static_cast<std::uint64_t>(savedAt));
  appendIdentity(bytes, after);
  appendSavedTag(bytes, saved);
  // Has to come last, as the checksum covers everything appended so far.
  appendLittleEndian32(bytes, crc32(bytes));
  return bytes;
}

std::optional<KeptSave> readRecord(const std::string& record, const std::string& absolute) {
  const std::optional<ByteBuffer> bytes = readWholeFile(record, largestRecord);
  // Room for the magic and the checksum, 12 bytes, must be there before 4 is subtracted from the
  // unsigned size below.
  if (!bytes || bytes->size() < magic.size() + 4) return std::nullopt;
  ByteSpan rest(bytes->data(), bytes->size() - 4);
  if (crc32(rest) != littleEndian32(bytes->data() + rest.size()) || textOf(rest.first(magic.size())) != magic)
    return std::nullopt;
  rest = rest.subspan(magic.size());
  const std::optional<std::string> path = takeSizedText(rest);
  // Two paths with the same hash share a folder; the other path's records are passed over here.
  if (!path || *path != absolute) return std::nullopt;
  const std::optional<std::uint64_t> savedAt = takeLittleEndian64(rest);
  const std::optional<FileIdentity> after = savedAt ? takeIdentity(rest) : std::nullopt;
  std::optional<SavedTag> saved = after ? takeSavedTag(rest) : std::nullopt;
  // Bytes left over mean the record was not laid out as it was read, so it is refused even with a
  // matching checksum.
  if (!saved || !rest.empty()) return std::nullopt;
  return KeptSave{record, static_cast<std::int64_t>(*savedAt), *after, std::move(*saved)};
}

struct RecordFile {
  fs::path path;
  std::int64_t savedAt;
  std::int64_t size;
};

// Every record, oldest first, its time from its name.
std::vector<RecordFile> allRecords() {
  std::vector<RecordFile> records;
  std::error_code error;
  // The prune marker lies in this folder too; iterating it as a folder only sets inner and yields
  // nothing.
  for (const fs::directory_entry& folder : fs::directory_iterator(historyFolder(), error)) {
    std::error_code inner;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.path(), inner)) {
      if (entry.path().extension() != recordSuffix) continue;
      const std::int64_t size = static_cast<std::int64_t>(entry.file_size(inner));
      // A name that is no number gives time 0 and so sorts as the oldest. A size that can't be
      // read counts as 0 instead of the error value -1, which would distort the total.
      records.push_back({entry.path(), std::atoll(entry.path().stem().c_str()), inner ? 0 : size});
    }
  }
  std::sort(records.begin(), records.end(), [](const RecordFile& a, const RecordFile& b) { return a.savedAt < b.savedAt; });
  return records;
}

// Not flushed, and not a step of the save: a crash may cost the undo of the last saves, never a file.
// Answers 0 or the errno of the failure.
int writeNewRecord(const std::string& name, const ByteBuffer& bytes) {
  // O_EXCL makes an existing name fail with EEXIST, so a record is never overwritten, not even by
  // another process. Only the owner may read it.
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take only part of the bytes, so the loop goes on from where it stopped; an
    // interrupted call is repeated.
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
  }
  ::close(fd);
  if (written == bytes.size()) return 0;
  ::unlink(name.c_str());
  // Any failed or incomplete write is reported as EIO, never as EEXIST, so keepSave does not try
  // further names on a full disk.
  return EIO;
}

// The caller must hold historyMutex.
void pruneLocked() {
  const std::vector<RecordFile> records = allRecords();
  std::int64_t total = 0;
  for (const RecordFile& record : records) total += record.size;
  // The factor is one day in nanoseconds, the unit of the record names.
  const std::int64_t oldestKept = nowNanoseconds() - std::int64_t{limits.days} * 86'400'000'000'000;
  std::error_code error;
  for (const RecordFile& record : records) {
    // Records come oldest first, so once one is young enough and the total fits, the rest can
    // stay. Three records of 40 bytes under a limit of 100 start at 120; removing the first leaves
    // 80 and ends the loop.
    if (record.savedAt >= oldestKept && total <= limits.bytes) break;
    fs::remove(record.path, error);
    total -= record.size;
    fs::remove(record.path.parent_path(), error);  // only when it was the folder's last record
  }
  savesSincePrune = 0;
  // The marker's modification time tells all processes when the last pruning ran. Opening an
  // existing file does not change that time, so it is set explicitly.
  const int fd = ::open((historyFolder() + pruneMarker).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::futimens(fd, nullptr);
    ::close(fd);
  }
}

bool pruneDue() {
  // The first save of the process asks the marker file; later ones only count. From 0, the 256th
  // following save is due, and pruneLocked sets the count back to 0.
  if (savesSincePrune >= 0) return ++savesSincePrune >= savesBetweenPrunes;
  savesSincePrune = 0;
  struct stat marker {};
  return ::stat((historyFolder() + pruneMarker).c_str(), &marker) != 0 ||
         marker.st_mtime + secondsBetweenPrunes < std::time(nullptr);
}

}  // namespace

void setHistoryLimits(const HistoryLimits& newLimits) {
  const std::lock_guard lock(historyMutex);
  limits = newLimits;
}

std::string historyFolder() { return velmoraStateFolder() + "/history"; }

void keepSave(const std::string& path, const SavedTag& saved) {
  if (!journalEnabled() || saved.applied.changesNothing()) return;
  struct stat status {};
  // The identity is taken from the file as it now is, so this must be called after the save has
  // put the new file in place.
  if (::stat(path.c_str(), &status) != 0) return;
  const std::string absolute = absolutePath(path);
  const std::string folder = folderOfPath(absolute);
  if (!makePrivateFolders(folder)) return;
  // Nanoseconds name the record, with a number behind them for two saves in one tick.
  const std::int64_t savedAt = nowNanoseconds();
  // Built before the lock is taken, so that other threads don't wait while a large tag is turned
  // into bytes.
  const ByteBuffer bytes = recordBytes(absolute, savedAt, FileIdentity::of(status), saved);
  const std::lock_guard lock(historyMutex);
  // Only a taken name leads to the next attempt, one nanosecond higher; any other failure gives
  // the record up. The time inside the record stays savedAt.
  for (int attempt = 0; attempt < 100; ++attempt)
    if (writeNewRecord(folder + "/" + std::to_string(savedAt + attempt) + recordSuffix, bytes) != EEXIST) break;
  if (pruneDue()) pruneLocked();
}

std::vector<KeptSave> keptSavesOf(const std::string& path) {
  const std::string absolute = absolutePath(path);
  std::vector<KeptSave> kept;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderOfPath(absolute), error))
    if (entry.path().extension() == recordSuffix)
      if (std::optional<KeptSave> save = readRecord(entry.path().string(), absolute)) kept.push_back(std::move(*save));
  // Sorted by the time inside the records, since folder iteration has no set order.
  std::sort(kept.begin(), kept.end(), [](const KeptSave& a, const KeptSave& b) { return a.savedAt > b.savedAt; });
  return kept;
}

// Looks at names only, which is quick but means a damaged record also counts; keptSavesOf may
// still return nothing.
bool hasKeptSave(const std::string& path) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folderOfPath(absolutePath(path)), error))
    if (entry.path().extension() == recordSuffix) return true;
  return false;
}

// Gives a record the file's present identity while keeping its time and contents. The path must be
// the one it was kept for: the record stays in its folder, and readRecord refuses a different
// path.
bool restampSave(const KeptSave& kept, const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  // The new record is written beside the old one and renamed over it, so a failed write leaves the
  // old one whole. The ".new" ending keeps it from being taken for a record, and a leftover is
  // unlinked first because exclusive creation would fail on it.
  const std::string replacement = kept.record + ".new";
  const ByteBuffer bytes = recordBytes(absolutePath(path), kept.savedAt, FileIdentity::of(status), kept.saved);
  ::unlink(replacement.c_str());
  if (writeNewRecord(replacement, bytes) != 0) return false;
  return ::rename(replacement.c_str(), kept.record.c_str()) == 0;
}

bool forgetSave(const KeptSave& kept) {
  std::error_code error;
  const bool removed = fs::remove(kept.record, error);
  // Removes the folder only when this was its last entry; otherwise the call fails and the error
  // is ignored.
  fs::remove(fs::path(kept.record).parent_path(), error);
  return removed;
}

void pruneHistory() {
  // The mutex is not recursive, so this must not be called by code that already holds it.
  const std::lock_guard lock(historyMutex);
  pruneLocked();
}
