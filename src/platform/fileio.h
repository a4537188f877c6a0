// The system calls under the file classes, each retried on EINTR; those named "checked" are file
// steps of the fault-injection seam. Each notes the reason of its failure. Internal to src/platform.
#pragma once

#include <cstdint>
#include <string>

namespace fileio {

// Opens a regular file, never waiting (a FIFO must not block); its descriptor and size, or -1.
int openFile(const std::string& path, int flags, std::int64_t& size);
int openChecked(const std::string& path, int flags, std::int64_t& size);
// Reads up to count bytes at position; fewer only at the end of the file, -1 on an error.
std::int32_t preadAll(int fd, std::int64_t position, void* buffer, std::int32_t count);
std::int32_t readChecked(int fd, std::int64_t position, void* buffer, std::int32_t count);
bool writeAll(int fd, std::int64_t position, const void* buffer, std::int64_t count);
bool writeChecked(int fd, std::int64_t position, const void* buffer, std::int64_t count);
bool flushChecked(int fd);
// Starts writing the file's changed pages to the disk without waiting for them, so that work done
// before the flush that follows overlaps the writing; no step, since that flush reports any failure.
void startFlush(int fd);
// Reserves the disk space for count bytes at position without changing the file's size, so that
// writing them cannot run out of space part way; a file system that cannot reserve is written as it is.
bool reserveChecked(int fd, std::int64_t position, std::int64_t count);
// Makes target a copy of the first size bytes of source, written in pieces that are each a file
// step, cut to that size and flushed.
bool copyChecked(int source, int target, std::int64_t size);
// Notes errno as the reason of a failure; false.
bool failed();
std::string folderOf(const std::string& path);
// Flushes the folder holding path, so that a name created, renamed or removed there stays.
void flushFolderOf(const std::string& path);

}  // namespace fileio
