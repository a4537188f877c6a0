// File access for the format code: read-only RAII reading, in-place updates and safe replacement.
// Positions and sizes are 32-bit signed; a file of 2 GiB or more is refused on open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct SharedReadFile;

// A file opened read-only; closed when the object goes. While a FileReadScope of the same path is
// active on the thread, it is served by the scope's one descriptor and block cache.
class InputFile {
public:
  InputFile() = default;
  explicit InputFile(const std::string& path) { open(path); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  bool open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  std::int32_t size() const { return size_; }
  std::int32_t position() const { return position_; }
  bool seek(std::int32_t position);
  // Reads up to count bytes at the current position; the number read, or -1 on an error.
  std::int32_t read(void* buffer, std::int32_t count);
  // Reads exactly count bytes or fails (the position is then unspecified).
  bool readExact(void* buffer, std::int32_t count);
  bool readAt(std::int32_t position, void* buffer, std::int32_t count);

private:
  int fd_ = -1;
  std::int32_t size_ = 0;
  std::int32_t position_ = 0;
  SharedReadFile* shared_ = nullptr;  // set when a FileReadScope serves the file
};

// Makes the readers of one file on this thread share one open descriptor and a small cache of the
// file's 4 KiB blocks while the object lives: reading a list entry opens the file once and reads
// each block of it once, however often the readers open it and however small their reads are.
// Failure steps count as without it. Opening the path for writing drops what was cached.
class FileReadScope {
public:
  explicit FileReadScope(std::string path);
  ~FileReadScope();
  FileReadScope(const FileReadScope&) = delete;
  FileReadScope& operator=(const FileReadScope&) = delete;

  // The shared file when this scope, or one it covers, serves path; nothing otherwise.
  static SharedReadFile* serving(const std::string& path);
  // Forgets the file and its blocks when a scope serves path (the file is about to change).
  static void forget(const std::string& path);

private:
  std::string path_;
  SharedReadFile* shared_ = nullptr;
  FileReadScope* outer_;
};

// An existing file opened for reading and writing in place, without creating it.
class UpdateFile {
public:
  UpdateFile() = default;
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;
  ~UpdateFile() { close(); }

  bool open(const std::string& path);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  std::int32_t size() const { return size_; }
  bool readAt(std::int32_t position, void* buffer, std::int32_t count);
  bool writeAt(std::int32_t position, const void* buffer, std::int32_t count);
  bool truncate(std::int32_t size);
  // Flushes the written bytes to the disk.
  bool flush();

private:
  int fd_ = -1;
  std::int32_t size_ = 0;
};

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

// Size of a regular file, or nothing when it is missing, not a regular file or 2 GiB or more.
std::optional<std::int32_t> regularFileSize(const std::string& path);
bool fileExists(const std::string& path);
// Makes the file writable for its owner and clears nothing else.
bool makeWritable(const std::string& path);

// Test seam: counts the file steps (open, read, write, flush, truncate, rename) and makes the Nth
// one from now fail. Off unless a test arms it.
namespace filefaults {
void failAtStep(long step);
void disarm();
long stepsTaken();
// Called by every step; false when this step is the one to fail.
bool stepSucceeds();
}  // namespace filefaults
