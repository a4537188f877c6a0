// A new content for a file, put in the file's place on commit.
#pragma once

#include <cstdint>
#include <string>

class InputFile;

// Writes a new content for a file under its name with "~" appended and, on commit, puts it in the
// file's place in one rename; until then, and on every failure, the file keeps its old content and
// the "~" file is removed.
class ReplacementFile {
public:
  explicit ReplacementFile(std::string targetPath);
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;
  ~ReplacementFile();

  bool create();
  bool write(const void* buffer, std::int32_t count);
  // Copies count bytes of source starting at position (all of the rest when count < 0).
  bool copyFrom(InputFile& source, std::int32_t position, std::int32_t count = -1);
  // Flushes, takes over the target's permission bits, renames over the target, flushes the folder.
  bool commit();

private:
  void discard();

  std::string targetPath_;
  std::string temporaryPath_;
  int fd_ = -1;
  bool committed_ = false;
};
