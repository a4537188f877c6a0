// The bytes of a journal record: what one save is about to do to a file, written and flushed before
// it does it. A record is a header and a row of entries, each with its length and CRC-32, appended
// as the save goes on; new kinds of entry (the replaced tag, for an undo) can follow in a later version.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/byteorder.h"
#include "platform/fileidentity.h"

// The bytes a change in place is about to replace, and the size the file may have once it is made.
struct RecordedRegion {
  std::int64_t position = 0;
  std::int64_t reach = 0;
  ByteBuffer oldBytes;
};

struct JournalRecord {
  enum class Kind { inPlace, rewrite };
  Kind kind = Kind::inPlace;
  FileIdentity file;  // as the save found it
  std::string path;
  // In place: the size before the save, and what each change replaced, oldest first.
  std::int64_t oldSize = 0;
  std::vector<RecordedRegion> regions;
  // A rewrite: its temporary file, and its size once the copy over the file in place has begun.
  std::string temporaryPath;
  std::optional<std::int64_t> copyOverSize;
  // Reading stopped at a cut or damaged entry behind the first: the change it was written for never began.
  bool cutShort = false;
};

enum class RecordProblem { none, cut, damaged, otherVersion };

namespace journalrecord {

ByteBuffer inPlaceStart(const FileIdentity& file, const std::string& path, std::int64_t oldSize);
ByteBuffer region(std::int64_t position, std::int64_t reach, ByteSpan oldBytes);
ByteBuffer rewriteStart(const FileIdentity& file, const std::string& path, const std::string& temporaryPath);
ByteBuffer copyOverBegun(std::int64_t temporarySize);

// The record, or nothing when its header or first entry is cut or damaged, or it is of another version.
std::optional<JournalRecord> decode(ByteSpan bytes, RecordProblem& problem);

}  // namespace journalrecord
