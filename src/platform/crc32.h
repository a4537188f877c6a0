// CRC-32 as zlib, PNG and gzip compute it (reflected polynomial 0xEDB88320, complemented).
#pragma once

#include <cstdint>

#include "platform/byteorder.h"

// Continues crc, the checksum of the bytes before these (0 for none).
std::uint32_t crc32(ByteSpan bytes, std::uint32_t crc = 0);
