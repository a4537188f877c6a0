// Numbers and UTF-16 text as they lie in file bytes, in either byte order, and the one byte-buffer type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using ByteBuffer = std::vector<std::uint8_t>;
using ByteSpan = std::span<const std::uint8_t>;

inline ByteSpan bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline std::string_view textOf(ByteSpan bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

template <class Byte>
std::uint64_t littleEndian(const Byte* bytes, int byteCount) {
  std::uint64_t value = 0;
  for (int i = byteCount - 1; i >= 0; --i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

template <class Byte>
std::uint64_t bigEndian(const Byte* bytes, int byteCount) {
  std::uint64_t value = 0;
  for (int i = 0; i < byteCount; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

template <class Byte>
std::uint16_t littleEndian16(const Byte* bytes) { return static_cast<std::uint16_t>(littleEndian(bytes, 2)); }
template <class Byte>
std::uint32_t littleEndian32(const Byte* bytes) { return static_cast<std::uint32_t>(littleEndian(bytes, 4)); }
template <class Byte>
std::uint64_t littleEndian64(const Byte* bytes) { return littleEndian(bytes, 8); }
template <class Byte>
std::uint16_t bigEndian16(const Byte* bytes) { return static_cast<std::uint16_t>(bigEndian(bytes, 2)); }
template <class Byte>
std::uint32_t bigEndian32(const Byte* bytes) { return static_cast<std::uint32_t>(bigEndian(bytes, 4)); }
template <class Byte>
std::uint64_t bigEndian64(const Byte* bytes) { return bigEndian(bytes, 8); }

// Out may be a ByteBuffer or a std::string.
template <class Buffer>
void appendLittleEndian(Buffer& out, std::uint64_t value, int byteCount) {
  using Byte = typename Buffer::value_type;
  for (int i = 0; i < byteCount; ++i) out.push_back(static_cast<Byte>(value >> (8 * i)));
}

template <class Buffer>
void appendBigEndian(Buffer& out, std::uint64_t value, int byteCount) {
  using Byte = typename Buffer::value_type;
  for (int i = byteCount - 1; i >= 0; --i) out.push_back(static_cast<Byte>(value >> (8 * i)));
}

template <class Buffer>
void appendLittleEndian16(Buffer& out, std::uint16_t value) { appendLittleEndian(out, value, 2); }
template <class Buffer>
void appendLittleEndian32(Buffer& out, std::uint32_t value) { appendLittleEndian(out, value, 4); }
template <class Buffer>
void appendLittleEndian64(Buffer& out, std::uint64_t value) { appendLittleEndian(out, value, 8); }
template <class Buffer>
void appendBigEndian16(Buffer& out, std::uint16_t value) { appendBigEndian(out, value, 2); }
template <class Buffer>
void appendBigEndian32(Buffer& out, std::uint32_t value) { appendBigEndian(out, value, 4); }
template <class Buffer>
void appendBigEndian64(Buffer& out, std::uint64_t value) { appendBigEndian(out, value, 8); }

// Overwrites byteCount bytes at `at`, which must already exist.
template <class Byte>
void storeLittleEndian(Byte* at, std::uint64_t value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) at[i] = static_cast<Byte>(value >> (8 * i));
}

template <class Byte>
void storeBigEndian(Byte* at, std::uint64_t value, int byteCount) {
  for (int i = 0; i < byteCount; ++i) at[byteCount - 1 - i] = static_cast<Byte>(value >> (8 * i));
}

// UTF-16 code units of the bytes up to the first zero unit (an odd last byte is ignored). With
// honourByteOrderMark, a mark at the very start is skipped and overrides the given order.
std::u16string utf16Units(ByteSpan bytes, bool bigEndianOrder, bool honourByteOrderMark);

template <class Buffer>
void appendUtf16LittleEndian(Buffer& out, std::u16string_view units) {
  for (const char16_t unit : units) appendLittleEndian16(out, unit);
}
