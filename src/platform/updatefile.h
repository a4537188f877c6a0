// The file of an edit session opened for reading and writing in place, without creating it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/savejournal.h"

class FileEditSession;

// Every change is all or nothing: the old bytes of each region and the old size are kept until
// the flush, and a change that fails part way, or is closed before its flush, puts them back. They
// are in the journal too before the bytes change, for a crash to be undone by the next start or save.
class UpdateFile {
public:
  UpdateFile() = default;
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;
  ~UpdateFile() { close(); }

  // Fails unless the session is open and the path still names its file.
  bool open(const FileEditSession& session);
  // Takes back whatever was changed since the last flush.
  void close();
  bool isOpen() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  bool readAt(std::int64_t position, void* buffer, std::int32_t count);
  // The first change (write or truncation) is refused when the file changed since the session
  // recorded it: the other writer's content stays; a truncation also when the file grew since.
  // The space a write needs is reserved before its first byte. After a failure the file is as it
  // was at the last flush, and every further change is refused.
  bool writeAt(std::int64_t position, const void* buffer, std::int32_t count);
  bool truncate(std::int64_t size);
  // Flushes the written bytes to the disk once the session's check passes the changed file (else
  // takes them back); from then on they stay.
  bool flush();

private:
  struct OldBytes {
    std::int64_t position;
    std::vector<char> bytes;
  };

  bool mayChange();
  // Keeps what the file holds of [position, end) before a change that may leave the file reach bytes long.
  bool keepOldBytes(std::int64_t position, std::int64_t end, std::int64_t reach);
  // True while the file has the size this one's changes left it at.
  bool sizeIsOurs() const;
  bool fail();
  void rollBack();

  int fd_ = -1;
  std::int64_t size_ = 0;
  const FileEditSession* session_ = nullptr;
  bool changed_ = false;  // the file was found unchanged before the first change
  bool failed_ = false;
  // What the changes since the last flush replaced, oldest first, and the size before them.
  std::vector<OldBytes> replaced_;
  std::int64_t flushedSize_ = 0;
  bool pending_ = false;
  SaveRecord record_;
};
