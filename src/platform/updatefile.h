// An existing file opened for reading and writing in place, without creating it.
#pragma once

#include <cstdint>
#include <string>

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
