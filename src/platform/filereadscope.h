// The read-through scope of one file's readers on a thread: one descriptor and a block cache.
#pragma once

#include <cstdint>
#include <string>

class BlockCache;

// One descriptor of a file, shared by its scope and every InputFile the scope serves; the last of
// them closes it.
struct SharedReadFile {
  int fd = -1;
  std::int64_t size = 0;
  int users = 1;
  BlockCache* cache = nullptr;  // while the scope lives and owns the thread's cache

  std::int32_t read(std::int64_t position, void* buffer, std::int32_t count);
  // Drops one user (and the file with the last) and clears the pointer.
  static void release(SharedReadFile*& shared);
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

  static bool anyActive();
  // The shared file when this scope, or one it covers, serves path; nothing otherwise.
  static SharedReadFile* serving(const std::string& path);
  // Forgets the file and its blocks when a scope serves path (the file is about to change).
  static void forget(const std::string& path);

private:
  std::string path_;
  SharedReadFile* shared_ = nullptr;
  FileReadScope* outer_;
};
