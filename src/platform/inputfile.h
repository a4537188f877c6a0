// A file opened read-only for the readers; closed when the object goes. Positions and sizes are
// 64-bit signed; the count of one read, which fills a buffer in memory, is 32-bit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/fileidentity.h"

struct SharedReadFile;

// While a FileReadScope of the same path is active on the thread, it is served by the scope's one
// descriptor and block cache.
class InputFile {
public:
  InputFile() = default;
  explicit InputFile(const std::string& path) { open(path); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile() { close(); }

  bool open(const std::string& path);
  // Reads the file another descriptor has open, through a copy of that descriptor.
  bool openDescriptor(int fd);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  std::int64_t position() const { return position_; }
  bool seek(std::int64_t position);
  // Reads up to count bytes at the current position; the number read, or -1 on an error.
  std::int32_t read(void* buffer, std::int32_t count);
  // Reads exactly count bytes or fails (the position is then unspecified).
  bool readExact(void* buffer, std::int32_t count);
  bool readAt(std::int64_t position, void* buffer, std::int32_t count);
  // Which file was opened, and its size and change time now.
  std::optional<FileIdentity> identity() const;

private:
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  SharedReadFile* shared_ = nullptr;  // set when a FileReadScope serves the file
};
