// The picture parsers on one arbitrary input: the image header, the FLAC picture block (raw and as
// base64 text), the APIC and PIC frame contents, the WM/Picture value and the APE cover item.
// What a reader accepts is rebuilt and must read back the same.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "formats/common/base64.h"
#include "formats/common/imageheader.h"
#include "formats/flac/pictureblocks.h"
#include "fuzzfile.h"

// Each block hands the same bytes to another parser and stands alone: a refusal skips the block,
// while an accepted input goes through its writer and back through the reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan input(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (const auto header = readImageHeader(input)) {
    fuzzCheck(header->mimeType == "image/jpeg" || header->mimeType == "image/png", "only JPEG and PNG are named");
    fuzzCheck(header->mimeType != "image/png" || (header->width > 0 && header->height > 0), "a PNG has a size");
    const CoverImage cover = frontCoverFromImage(ByteBuffer(input.begin(), input.end()));
    // Recognised by its exact wording, so this string must change together with the message
    // frontCoverFromImage gives.
    const bool cutShort = cover.refusal == "The file is not a complete JPEG or PNG image.";
    fuzzCheck(cutShort || (cover.picture && cover.picture->width == header->width && cover.picture->data.size() == size),
              "a readable image becomes a cover whole unless it is cut short");
  }

  if (const auto picture = readFlacPictureBlock(input)) {
    fuzzCheck(picture->data.size() <= size, "the data lies inside the block");
    // Both sides are optionals, so a rebuilt block that is refused counts as unequal and fails as
    // well.
    fuzzCheck(readFlacPictureBlock(flacPictureBlock(*picture)) == picture, "a rebuilt block reads back the same");
  }

  if (const auto decoded = base64Decode(text)) {
    // Only the canonical spelling may decode. "QQ==" gives the byte "A" and encodes back the same,
    // whereas "QR==" differs just in unused bits and must be refused.
    fuzzCheck(base64Encode(*decoded) == text, "strict base64 decodes only what encoding gives back");
    if (const auto picture = readFlacPictureBlock(*decoded))
      fuzzCheck(readFlacPictureBlock(flacPictureBlock(*picture)) == picture, "an encoded block reads back");
  }

  // A picture read from either frame layout is rebuilt as APIC, so only the type and data are
  // compared, not the remaining fields.
  for (const auto& picture : {readApicFrameContent(text), readPicFrameContent(text)}) {
    if (!picture) continue;
    const auto again = readApicFrameContent(apicFrameContent(*picture));
    fuzzCheck(again && again->type == picture->type && again->data == picture->data,
              "an APIC frame rebuilt keeps the type and the data");
  }

  if (const auto picture = readWmPictureValue(input)) {
    fuzzCheck(picture->data.size() <= size, "the data lies inside the value");
    // The comparison covers type and data only; a difference in another field passes.
    const auto again = readWmPictureValue(wmPictureValue(*picture));
    fuzzCheck(again && again->type == picture->type && again->data == picture->data,
              "a WM/Picture value rebuilt keeps the type and the data");
  }

  if (const auto cover = readApeCoverItemValue(input)) {
    // Only the file name and the data go into the rebuilt item, yet the whole picture is compared,
    // so its other fields must come out the same from these two.
    const auto again = readApeCoverItemValue(apeCoverItemValue(cover->fileName, cover->picture.data));
    fuzzCheck(again && again->fileName == cover->fileName && again->picture == cover->picture,
              "a rebuilt APE cover reads back the same");
  }
  return 0;
}
