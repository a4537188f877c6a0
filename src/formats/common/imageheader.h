// The header of a cover image: JPEG and PNG are recognised from their magic bytes, and their pixel
// size and colour depth read from the JPEG frame header or the PNG IHDR chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "formats/common/picture.h"

struct ImageHeader {
  std::string mimeType;  // "image/jpeg" or "image/png"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  std::uint32_t colours = 0;
};

constexpr std::size_t MaxCoverImageBytes = 16u << 20;

// Nothing when the bytes are no JPEG or PNG whose size header can be read.
std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> image);

// An image file's bytes made a front cover, or the reason it is refused.
struct CoverImage {
  std::optional<Picture> picture;
  std::string refusal;
};
CoverImage frontCoverFromImage(ByteBuffer image);
// The same for an image file; a file over the limit is refused before it is read.
CoverImage frontCoverFromImageFile(const std::string& path);

// The usual file extension of the picture's image: ".jpg" or ".png", empty for any other.
std::string imageFileExtension(const Picture& picture);

// Fills MIME type, size and depth of a picture read from a format that stores none of them (or
// that named no MIME type) from its image header; leaves the picture as it is otherwise.
void completeFromImageHeader(Picture& picture);
