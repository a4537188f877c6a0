// File access for the format code: read-only RAII reading, edit sessions, in-place updates and safe replacement,
// and small questions about a path. Positions and sizes are 64-bit signed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/byteorder.h"
#include "platform/fileeditsession.h"
#include "platform/filefaults.h"
#include "platform/filereadscope.h"
#include "platform/inputfile.h"
#include "platform/replacementfile.h"
#include "platform/updatefile.h"

// Size of a regular file, or nothing when it is missing or not a regular file.
std::optional<std::int64_t> regularFileSize(const std::string& path);
bool fileExists(const std::string& path);
// The whole content of a regular file of at most maxBytes bytes (below 2 GiB); nothing when it cannot be
// read or is larger.
std::optional<ByteBuffer> readWholeFile(const std::string& path, std::int64_t maxBytes);
// Makes the bytes the whole content of a new file, or of the regular file at the path (never of a
// FIFO or device); flushed before it returns true.
bool writeWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);
