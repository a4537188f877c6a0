// A picture as each tag format stores it: the FLAC picture block (also the value of a Vorbis
// comment METADATA_BLOCK_PICTURE, in base64), the ID3v2 APIC frame content, the ASF WM/Picture
// value and the APE cover item value. Readers give nothing for a value whose lengths do not fit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formats/common/picture.h"
#include "platform/byteorder.h"


// FLAC PICTURE: big-endian type, MIME, UTF-8 description, width, height, depth, colours, data.
ByteBuffer flacPictureBlock(const Picture& picture);
std::optional<Picture> readFlacPictureBlock(ByteSpan block);
// False, with the reason noted, when the edit sets a picture whose FLAC picture block would not fit
// the 24-bit length of a metadata block. A Vorbis comment picture is the same block: a FLAC file
// made from the comments must be able to hold it, and readers hold it to that length too.
bool flacPictureEditFits(const PictureEdit& edit);
bool flacPictureFits(const Picture& picture);

// ID3v2 APIC content: encoding, ISO-8859-1 MIME with a zero, type, description in the encoding
// with its terminator, data. Version 2.2's PIC frame names a three-letter image format instead.
std::string apicFrameContent(const Picture& picture);
std::optional<Picture> readApicFrameContent(std::string_view content);
std::optional<Picture> readPicFrameContent(std::string_view content);

// WM/Picture: type byte, little-endian data length, UTF-16LE MIME and description each ending in
// a zero unit, data.
ByteBuffer wmPictureValue(const Picture& picture);
std::optional<Picture> readWmPictureValue(ByteSpan value);

// APE "Cover Art (Front)": a file name, a zero byte, the image bytes. The reader completes the
// MIME type and size from the image header.
constexpr std::string_view ApeFrontCoverKey = "Cover Art (Front)";
ByteBuffer apeCoverItemValue(const std::string& fileName, ByteSpan image);
struct ApeCover {
  std::string fileName;
  Picture picture;
};
std::optional<ApeCover> readApeCoverItemValue(ByteSpan value);
