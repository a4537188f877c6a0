// A new content for the file of an edit session, put in the file's place on commit.
#pragma once

#include <cstdint>
#include <string>

#include "platform/savejournal.h"

class FileEditSession;
class InputFile;

// Writes the new content to a temporary file of its own beside the file; on commit the temporary
// file takes over the file's owner, group, mode and extended attributes and is renamed over it. A
// file with several hard links, or one whose owner and group the temporary file cannot take, keeps
// its inode instead: the whole new size is reserved, the flushed temporary file is copied over it in
// place, and removed only once the file is flushed. Until the commit, and on every failure before
// the copy's first byte, the file keeps its old content, and nothing but the temporary file is ever
// removed. The journal holds the temporary file's name from before it is created, and that the copy
// over the file has begun, so that the next start or save removes what a crash left or finishes the copy.
class ReplacementFile {
public:
  explicit ReplacementFile(const FileEditSession& session);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  bool create();
  bool write(const void* buffer, std::int32_t count);
  // Copies count bytes of source starting at position (all of the rest when count < 0).
  bool copyFrom(InputFile& source, std::int64_t position, std::int64_t count = -1);
  // Fails, leaving the file as it is, when the file changed since the session recorded it or the
  // session's check refuses the new content.
  bool commit();

private:
  bool renameOverTarget();
  bool copyOverTarget();
  void discard();

  const FileEditSession& session_;
  std::string temporaryPath_;
  int fd_ = -1;
  std::int64_t size_ = 0;
  bool done_ = false;   // committed, or the temporary file must stay as the one complete copy
  SaveRecord record_;
};
