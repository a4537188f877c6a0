// The file of an edit session opened for reading and writing in place, without creating it.
#pragma once

#include <cstdint>
#include <string>

class FileEditSession;

class UpdateFile {
public:
  UpdateFile() = default;
  UpdateFile(const UpdateFile&) = delete;
  UpdateFile& operator=(const UpdateFile&) = delete;
  ~UpdateFile() { close(); }

  // Fails unless the session is open and the path still names its file.
  bool open(const FileEditSession& session);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  std::int64_t size() const { return size_; }
  bool readAt(std::int64_t position, void* buffer, std::int32_t count);
  // The first change (write or truncation) is refused when the file changed since the session
  // recorded it: the other writer's content stays; a truncation also when the file grew since.
  bool writeAt(std::int64_t position, const void* buffer, std::int32_t count);
  bool truncate(std::int64_t size);
  // Flushes the written bytes to the disk.
  bool flush();

private:
  bool mayChange();

  int fd_ = -1;
  std::int64_t size_ = 0;
  const FileEditSession* session_ = nullptr;
  bool changed_ = false;
};
