#include "formats/common/imageheader.h"

#include <algorithm>
#include <array>

#include "platform/byteorder.h"
#include "platform/files.h"

namespace {

// Start-of-frame markers carry the frame size; C4, C8 and CC share the range but are other segments.
bool isStartOfFrame(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length behind them.
bool isStandaloneMarker(std::uint8_t marker) {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

std::optional<ImageHeader> readJpegHeader(std::span<const std::uint8_t> image) {
  std::size_t position = 2;
  while (position + 1 < image.size()) {
    if (image[position] != 0xFF) return std::nullopt;
    // Any number of FF bytes may pad the space before a marker.
    while (position + 1 < image.size() && image[position + 1] == 0xFF) ++position;
    if (position + 1 >= image.size()) return std::nullopt;
    const std::uint8_t marker = image[position + 1];
    position += 2;
    if (isStandaloneMarker(marker)) continue;
    // The image data or its end before any frame header: the size is nowhere.
    if (marker == 0xD9 || marker == 0xDA || position + 2 > image.size()) return std::nullopt;
    const std::uint32_t length = bigEndian16(&image[position]);
    if (length < 2 || position + length > image.size()) return std::nullopt;
    if (isStartOfFrame(marker)) {
      if (length < 8) return std::nullopt;
      const std::uint8_t* frame = &image[position + 2];
      return ImageHeader{"image/jpeg", bigEndian16(frame + 3), bigEndian16(frame + 1),
                         static_cast<std::uint32_t>(frame[0]) * frame[5], 0};
    }
    position += length;
  }
  return std::nullopt;
}

constexpr std::array<std::uint8_t, 8> pngSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Channels per pixel of the PNG colour types; 0 for a type that does not exist.
std::uint32_t pngChannels(std::uint8_t colourType) {
  switch (colourType) {
    case 0: case 3: return 1;
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

// Palette entries of an indexed PNG: the PLTE chunk before the image data, 0 when none is found.
std::uint32_t pngPaletteEntries(std::span<const std::uint8_t> image, std::size_t position) {
  while (position + 8 <= image.size()) {
    const std::uint32_t length = bigEndian32(&image[position]);
    const std::uint8_t* type = &image[position + 4];
    if (std::equal(type, type + 4, "PLTE")) return length / 3;
    if (std::equal(type, type + 4, "IDAT") || length > image.size() - position - 8) return 0;
    position += std::size_t{12} + length;
  }
  return 0;
}

std::optional<ImageHeader> readPngHeader(std::span<const std::uint8_t> image) {
  // Signature, IHDR length and type, then width, height, bit depth and colour type.
  constexpr std::size_t ihdrEnd = 8 + 8 + 13;
  if (image.size() < ihdrEnd + 4) return std::nullopt;
  const std::uint8_t* chunk = &image[8];
  if (bigEndian32(chunk) != 13 || !std::equal(chunk + 4, chunk + 8, "IHDR")) return std::nullopt;
  const std::uint32_t width = bigEndian32(chunk + 8), height = bigEndian32(chunk + 12);
  const std::uint8_t bitDepth = chunk[16], colourType = chunk[17];
  const std::uint32_t channels = pngChannels(colourType);
  if (width == 0 || height == 0 || channels == 0 || bitDepth == 0) return std::nullopt;
  if (colourType == 3)  // the palette's entries are 8-bit RGB whatever the index size
    return ImageHeader{"image/png", width, height, 24, pngPaletteEntries(image, ihdrEnd + 4)};
  return ImageHeader{"image/png", width, height, bitDepth * channels, 0};
}

// The marker segments up to the first scan, then its entropy-coded data: a 0xFF there is followed
// by a zero byte or a restart marker, so the first other FF D9 behind the scan header is the end of
// the image. The thumbnail of an Exif segment, with an end of its own, lies inside a segment skipped.
// Stray bytes before a marker are passed over, as decoders do.
bool hasJpegEnd(std::span<const std::uint8_t> image) {
  std::size_t position = 2;
  while (position + 3 < image.size()) {
    if (image[position] != 0xFF) {
      ++position;
      continue;
    }
    const std::uint8_t marker = image[position + 1];
    if (marker == 0xFF) {
      ++position;
      continue;
    }
    position += 2;
    if (marker == 0xD9) return true;
    if (isStandaloneMarker(marker)) continue;
    position += bigEndian16(&image[position]);
    if (marker == 0xDA) break;
  }
  for (; position + 1 < image.size(); ++position)
    if (image[position] == 0xFF && image[position + 1] == 0xD9) return true;
  return false;
}

// The chunks from behind the signature up to IEND, each of them whole.
bool hasPngEnd(std::span<const std::uint8_t> image) {
  std::size_t position = pngSignature.size();
  while (position + 12 <= image.size()) {
    const std::uint32_t length = bigEndian32(&image[position]);
    if (length > image.size() - position - 12) return false;
    if (std::equal(&image[position + 4], &image[position + 8], "IEND")) return true;
    position += std::size_t{12} + length;
  }
  return false;
}

// Whether the image runs to its end marker: a file cut short still shows its header.
bool isCompleteImage(const ImageHeader& header, std::span<const std::uint8_t> image) {
  return header.mimeType == "image/png" ? hasPngEnd(image) : hasJpegEnd(image);
}

}  // namespace

std::optional<ImageHeader> readImageHeader(std::span<const std::uint8_t> image) {
  if (image.size() >= 3 && image[0] == 0xFF && image[1] == 0xD8 && image[2] == 0xFF) return readJpegHeader(image);
  if (image.size() >= pngSignature.size() && std::equal(pngSignature.begin(), pngSignature.end(), image.begin()))
    return readPngHeader(image);
  return std::nullopt;
}

CoverImage frontCoverFromImage(ByteBuffer image) {
  if (image.size() > MaxCoverImageBytes) return {std::nullopt, "The image is larger than 16 MiB."};
  const std::optional<ImageHeader> header = readImageHeader(image);
  if (!header) return {std::nullopt, "The file is not a JPEG or PNG image."};
  if (!isCompleteImage(*header, image)) return {std::nullopt, "The file is not a complete JPEG or PNG image."};
  Picture picture;
  picture.type = PictureFrontCover;
  picture.mimeType = header->mimeType;
  picture.width = header->width;
  picture.height = header->height;
  picture.depth = header->depth;
  picture.colours = header->colours;
  picture.data = std::move(image);
  return {std::move(picture), {}};
}

CoverImage frontCoverFromImageFile(const std::string& path) {
  const std::optional<std::int64_t> size = regularFileSize(path);
  if (size && static_cast<std::size_t>(*size) > MaxCoverImageBytes)
    return {std::nullopt, "The image is larger than 16 MiB."};
  InputFile file;
  ByteBuffer image;
  if (size && file.open(path)) {
    // Grown past the limit since it was looked at: the first bytes past the limit tell it.
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(file.size(), MaxCoverImageBytes + 1));
    image.resize(static_cast<std::size_t>(count));
    if (!file.readAt(0, image.data(), count)) file.close();
  }
  if (!file.isOpen()) return {std::nullopt, "The file cannot be read."};
  return frontCoverFromImage(std::move(image));
}

std::string imageFileExtension(const Picture& picture) {
  std::string mimeType = picture.mimeType;
  if (const std::optional<ImageHeader> header = readImageHeader(picture.data)) mimeType = header->mimeType;
  if (mimeType == "image/jpeg" || mimeType == "image/jpg") return ".jpg";
  if (mimeType == "image/png") return ".png";
  return {};
}

void completeFromImageHeader(Picture& picture) {
  const std::optional<ImageHeader> header = readImageHeader(picture.data);
  if (!header) return;
  if (picture.mimeType.empty()) picture.mimeType = header->mimeType;
  if (picture.width == 0 && picture.height == 0) {
    picture.width = header->width;
    picture.height = header->height;
    picture.depth = header->depth;
    picture.colours = header->colours;
  }
}
