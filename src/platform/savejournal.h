// The save journal: a folder of records, one for each save that is changing a file, kept until the
// change is complete on the disk or undone, so that the next start or save can finish or undo what a
// crash cut short. It lives in $XDG_STATE_HOME/velmora/journal (~/.local/state/velmora/journal).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/byteorder.h"

class FileEditSession;

// False when the environment variable VELMORA_JOURNAL is "off": saves then write no record, and
// nothing is recovered unless asked for.
bool journalEnabled();
std::string journalFolder();

// The process that wrote a record, from the record's name; the start time tells a process from a
// later one that got the same id.
struct RecordOwner {
  pid_t pid = 0;
  std::uint64_t started = 0;

  static RecordOwner thisProcess();
  bool isThisProcess() const { return *this == thisProcess(); }
  bool isRunning() const;
  bool operator==(const RecordOwner&) const = default;
};

// The names of the records in the journal folder, in order; none when there is no folder.
std::vector<std::string> journalRecordNames();
// The owner a record's name gives; nothing for a name that is not a record's.
std::optional<RecordOwner> ownerOfRecord(const std::string& name);
std::optional<ByteBuffer> readJournalRecord(const std::string& name);
bool removeJournalRecord(const std::string& name);

// The record of one save, written as the save goes: each part is flushed before the change it tells
// of begins. Dropped once the save is complete on the disk or undone; a record that is not dropped
// stays for the recovery. Creating, writing and flushing it are file steps.
class SaveRecord {
public:
  SaveRecord() = default;
  SaveRecord(const SaveRecord&) = delete;
  SaveRecord& operator=(const SaveRecord&) = delete;
  ~SaveRecord();

  // In place: the bytes a change of the session's file is about to replace (none when it only writes
  // past the end) and the size the file may reach with it. The first call writes the record with the
  // file's size before the save; later ones add to it only what it does not hold yet.
  bool keepInPlace(const FileEditSession& session, std::int64_t oldSize, std::int64_t position,
                   std::int64_t reach, ByteSpan oldBytes);
  // A rewrite: the temporary file about to be created beside the session's file.
  bool beginRewrite(const FileEditSession& session, const std::string& temporaryPath);
  // The complete temporary file of that size is about to be copied over the file in place.
  bool markCopyOver(std::int64_t temporarySize);
  // The save is complete on the disk, or undone.
  bool drop();

private:
  bool create(const ByteBuffer& bytes);
  bool append(const ByteBuffer& bytes);

  int fd_ = -1;
  std::string path_;
  std::int64_t size_ = 0;
  std::int64_t reach_ = 0;  // the largest size the recorded changes may leave the file at
  bool inPlace_ = false;
};
