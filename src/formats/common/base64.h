// Base64 with the standard alphabet and "=" padding, as Vorbis comments carry binary values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

std::string base64Encode(std::span<const std::uint8_t> bytes);
// Strict: nothing unless the text is whole groups of four alphabet characters, with padding only
// at the end and no bits set beyond the last byte.
std::optional<std::vector<std::uint8_t>> base64Decode(std::string_view text);
