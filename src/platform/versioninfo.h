// Our own version-information functions: they find the version block (VS_VERSIONINFO layout) that a
// program carries in the ELF section VELMORA_VERSION_SECTION and look values up in it by path.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Size in bytes of the file's version block; 0 when the file has none or cannot be read.
std::uint32_t GetFileVersionInfoSizeA(const std::string& fileName);

// Copies the file's version block to the start of data; false when the file has none, it cannot
// be read or data is too small for it.
bool GetFileVersionInfoA(const std::string& fileName, std::span<unsigned char> data);

// The value that a path names in a block: "\" is the fixed part, "\VarFileInfo\Translation" the
// list of translations, "\StringFileInfo\040904E4\FileVersion" a version string. Binary values come
// back as their bytes, strings as ANSI text without the terminating zero. Nothing when the path
// names no value. Keys are compared without regard to the case of ASCII letters; a leading "\" may
// be left out.
std::optional<std::string> VerQueryValueA(std::span<const unsigned char> block, std::string_view subBlock);

// The first translation of a block, language then code page, as eight upper-case hexadecimal
// digits ("040904E4"); nothing when the block holds no translation of four bytes.
std::optional<std::string> firstTranslation(std::span<const unsigned char> block);
