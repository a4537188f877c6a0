/*
 * Tests how JPEG and PNG images are recognised and how cover pictures are turned into the forms
 * that tags store: FLAC blocks, APIC and PIC frames, WM picture values, APE cover items and base64
 * text. The images are built byte by byte with jpegHeader and pngImage, so their sizes and depths
 * are known without image files. Several block tests spell out the expected bytes, compare the
 * writer's output with them and then feed the same bytes to the reader. A block cut short must
 * give no picture, not a partial one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "formats/common/base64.h"
#include "formats/common/imageheader.h"
#include "formats/flac/pictureblocks.h"
#include "platform/failurereason.h"
#include "testfiles.h"

namespace {

// A JPEG start: SOI, an APP0 segment, a Huffman table segment (which shares the SOF marker
// range), then the frame header of the given marker.
Bytes jpegHeader(unsigned char sofMarker, int width, int height, int precision = 8, int components = 3) {
  Bytes out{0xFF, 0xD8, 0xFF, 0xE0};
  // The length counts its own two bytes: 2 + 4 for the letters + 10 zeros = 16. A reader jumps by
  // it to reach the next marker.
  appendBigEndian(out, 16, 2);
  appendText(out, "JFIF");
  out.resize(out.size() + 10, 0);
  // 0xC4 lies between 0xC0 and 0xCF like the frame markers but carries no image size, so a reader
  // that takes the whole range for frames would go wrong here.
  out.insert(out.end(), {0xFF, 0xC4});
  appendBigEndian(out, 4, 2);
  out.insert(out.end(), {0x00, 0x00});
  out.insert(out.end(), {0xFF, 0xFF, sofMarker});  // a fill byte before the marker
  // Two bytes of length, one of precision, four of size and one for the component count, then
  // three per component: 17 for a colour image.
  appendBigEndian(out, 8 + 3 * components, 2);
  out.push_back(static_cast<unsigned char>(precision));
  // A JPEG frame header gives the height before the width.
  appendBigEndian(out, height, 2);
  appendBigEndian(out, width, 2);
  out.push_back(static_cast<unsigned char>(components));
  for (int i = 0; i < components; ++i) out.insert(out.end(), {static_cast<unsigned char>(i + 1), 0x11, 0x00});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

Bytes pngChunk(const std::string& type, const Bytes& data) {
  Bytes out;
  // The length covers the data alone, so a chunk is 12 bytes longer than this number: 4 for the
  // length, 4 for the name and 4 for the checksum.
  appendBigEndian(out, data.size(), 4);
  appendText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  appendBigEndian(out, 0, 4);  // the CRC is not checked
  return out;
}

Bytes pngImage(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType, int paletteEntries = 0) {
  Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  appendBigEndian(ihdr, width, 4);
  appendBigEndian(ihdr, height, 4);
  // Completes the 13 bytes of IHDR; the three zeros are the compression, filter and interlace
  // methods.
  ihdr.insert(ihdr.end(), {static_cast<unsigned char>(bitDepth), static_cast<unsigned char>(colourType), 0, 0, 0});
  for (const Bytes& chunk : {pngChunk("IHDR", ihdr), pngChunk("gAMA", Bytes(4, 1)),
                             pngChunk("PLTE", Bytes(3 * paletteEntries, 7)), pngChunk("IDAT", Bytes(5, 0)),
                             pngChunk("IEND", {})}) {
    // Bytes 4 to 7 are the chunk's name, and of the five chunks PLTE alone begins with P and ends
    // with E. An image without palette entries leaves it out.
    if (paletteEntries == 0 && chunk[7] == 'E' && chunk[4] == 'P') continue;
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

ByteBuffer cut(Bytes bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

struct HeaderCase {
  const char* name;
  Bytes image;
  std::optional<ImageHeader> expected;
};

TEST(ImageHeader, ReadsSizeAndDepthOfJpegAndPngAndRefusesTheRest) {
  const Bytes baseline = jpegHeader(0xC0, 640, 480);
  Bytes sosFirst = jpegHeader(0xC0, 1, 1);
  sosFirst[sosFirst.size() - 1 - 2 - 8 - 9 - 3 + 1] = 0xDA;  // the frame marker turned into start-of-scan
  // Depth is bits per sample times samples per pixel: 12 * 3 = 36 for the 12-bit JPEG, 16 * 4 = 64
  // for RGBA and 8 * 2 = 16 for grey with alpha. The indexed PNG counts as 24, the depth of its
  // palette colours and not of its 4-bit indices, and reports its 12 palette entries.
  const std::vector<HeaderCase> cases = {
      {"baseline JPEG", baseline, ImageHeader{"image/jpeg", 640, 480, 24, 0}},
      {"progressive grey JPEG", jpegHeader(0xC2, 3000, 2, 8, 1), ImageHeader{"image/jpeg", 3000, 2, 8, 0}},
      {"12-bit JPEG", jpegHeader(0xC1, 10, 20, 12, 3), ImageHeader{"image/jpeg", 10, 20, 36, 0}},
      {"JPEG scan before any frame header", sosFirst, std::nullopt},
      {"JPEG cut inside the frame header", cut(baseline, baseline.size() - 10), std::nullopt},
      {"JPEG magic alone", Bytes{0xFF, 0xD8, 0xFF}, std::nullopt},
      {"RGB PNG", pngImage(500, 400, 8, 2), ImageHeader{"image/png", 500, 400, 24, 0}},
      {"16-bit RGBA PNG", pngImage(1, 2, 16, 6), ImageHeader{"image/png", 1, 2, 64, 0}},
      {"grey-alpha PNG", pngImage(7, 7, 8, 4), ImageHeader{"image/png", 7, 7, 16, 0}},
      {"indexed PNG", pngImage(16, 16, 4, 3, 12), ImageHeader{"image/png", 16, 16, 24, 12}},
      {"PNG of zero width", pngImage(0, 16, 8, 2), std::nullopt},
      {"PNG of an unknown colour type", pngImage(16, 16, 8, 5), std::nullopt},
      {"PNG cut inside IHDR", cut(pngImage(16, 16, 8, 2), 20), std::nullopt},
      {"GIF", toBytes("GIF89a\x10\x00\x10\x00"), std::nullopt},
      {"empty", {}, std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<ImageHeader> header = readImageHeader(c.image);
    // Ends the test when just one side has a value, so the comparisons below do not dereference an
    // empty result.
    ASSERT_EQ(header.has_value(), c.expected.has_value());
    if (!header) continue;
    EXPECT_EQ(header->mimeType, c.expected->mimeType);
    EXPECT_EQ(header->width, c.expected->width);
    EXPECT_EQ(header->height, c.expected->height);
    EXPECT_EQ(header->depth, c.expected->depth);
    EXPECT_EQ(header->colours, c.expected->colours);
  }
}

TEST(ImageHeader, FrontCoverRefusesOtherImagesAndImagesOver16MiB) {
  Bytes largest = jpegHeader(0xC0, 8, 8);
  // Zeros behind the end marker bring the image to exactly the limit, which is still accepted; one
  // byte more is refused.
  largest.resize(MaxCoverImageBytes, 0);
  const CoverImage accepted = frontCoverFromImage(largest);
  ASSERT_TRUE(accepted.picture);
  EXPECT_EQ(accepted.picture->type, PictureFrontCover);
  EXPECT_EQ(accepted.picture->mimeType, "image/jpeg");
  EXPECT_EQ(accepted.picture->data, largest);

  largest.push_back(0);
  const CoverImage tooLarge = frontCoverFromImage(largest);
  EXPECT_FALSE(tooLarge.picture);
  EXPECT_EQ(tooLarge.refusal, "The image is larger than 16 MiB.");

  const CoverImage gif = frontCoverFromImage(toBytes("GIF89a\x10\x00\x10\x00"));
  EXPECT_FALSE(gif.picture);
  EXPECT_EQ(gif.refusal, "The file is not a JPEG or PNG image.");
}

// An image cut short keeps the header that names its size; only its end marker shows it whole. The
// end of an Exif thumbnail, inside a segment in front of the frame, is not the image's end.
TEST(ImageHeader, FrontCoverRefusesAnImageCutShort) {
  const auto joined = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  // A scan header, then data with a stuffed 0xFF and a restart marker.
  const Bytes scan{0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};
  const Bytes end{0xFF, 0xD9};
  // The segment length of 8 covers itself, the four letters and the two bytes that look like an
  // end marker. A reader that searches for those two bytes instead of skipping the segment would
  // stop here.
  Bytes thumbnail{0xFF, 0xE1, 0, 8};
  appendText(thumbnail, "Exif");
  thumbnail.insert(thumbnail.end(), {0xFF, 0xD9});
  const Bytes header = jpegHeader(0xC0, 8, 8);
  const Bytes frame = cut(header, header.size() - 2);  // the fixture's end marker taken off
  // The frame has a start marker of its own, so it is joined from its third byte on.
  const Bytes withThumbnail = joined({Bytes{0xFF, 0xD8}, thumbnail, Bytes(frame.begin() + 2, frame.end())});
  const Bytes png = pngImage(16, 16, 8, 2);
  // An IEND chunk is 12 bytes long, so taking 2 bytes off the PNG breaks it and taking 12 off
  // removes it whole. Bytes behind a JPEG's end marker do not count against it.
  const struct Case {
    const char* name;
    Bytes image;
    bool complete;
  } cases[] = {
      {"JPEG with its end", joined({frame, scan, end}), true},
      {"JPEG with bytes behind its end", joined({frame, scan, end, Bytes(10, 0)}), true},
      {"JPEG with stray bytes before a marker", joined({frame, Bytes{0x00, 0x12}, scan, end}), true},
      {"JPEG cut inside the scan", joined({frame, scan}), false},
      {"JPEG cut inside its end marker", joined({frame, scan, Bytes{0xFF}}), false},
      {"JPEG whose only end is its thumbnail's", joined({withThumbnail, scan}), false},
      {"JPEG with a thumbnail and its own end", joined({withThumbnail, scan, end}), true},
      {"PNG with IEND", png, true},
      {"PNG cut inside IEND", cut(png, png.size() - 2), false},
      {"PNG cut before IEND", cut(png, png.size() - 12), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CoverImage cover = frontCoverFromImage(ByteBuffer(c.image.begin(), c.image.end()));
    EXPECT_EQ(cover.picture.has_value(), c.complete);
    EXPECT_EQ(cover.refusal, c.complete ? "" : "The file is not a complete JPEG or PNG image.");
  }
}

// A FLAC picture block has a 24-bit length: a picture whose block passes it is refused, the largest
// that fits is not.
TEST(FlacPictureBlock, APictureWhoseBlockPassesTheLengthIsRefused) {
  PictureEdit edit;
  edit.action = PictureEdit::Action::SetFront;
  edit.picture.mimeType = "image/jpeg";
  edit.picture.description = "front";
  // Eight four-byte numbers make the 32: type, MIME length, description length, width, height,
  // depth, colours and data length. With 10 bytes of MIME type and 5 of description the block
  // comes to exactly 0xFFFFFF.
  edit.picture.data.resize(0xFFFFFF - 32 - 10 - 5);
  // The failure reason is kept outside the call, so an earlier one has to go before the check that
  // a fitting picture leaves none.
  clearFailure();
  EXPECT_TRUE(flacPictureEditFits(edit));
  EXPECT_EQ(flacPictureBlock(edit.picture).size(), 0xFFFFFFu);
  EXPECT_EQ(lastFailure(), FailureReason::none);
  edit.picture.data.push_back(0);
  EXPECT_FALSE(flacPictureEditFits(edit));
  EXPECT_EQ(lastFailure(), FailureReason::pictureTooLarge);
  clearFailure();
  edit.action = PictureEdit::Action::RemoveShown;
  EXPECT_TRUE(flacPictureEditFits(edit)) << "only a picture set is written";
}

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // The first seven pairs go through the possible paddings. The last produces the values 62 and
  // 63, which the standard alphabet writes as + and /.
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x3e\x3f", "//4+Pw=="}};
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64Encode(toBytes(plain)), encoded);
    EXPECT_EQ(base64Decode(encoded), std::optional<std::vector<std::uint8_t>>(toBytes(plain)));
  }
}

TEST(Base64, RefusesAnythingButWholePaddedGroups) {
  // Zh== and Zm9= have the right shape, but their last letter carries bits that belong to no byte:
  // h is 33, binary 100001, and only the top two bits are used. Other entries have padding in the
  // middle, white space, or the - and _ of the URL alphabet.
  for (const char* text : {"Zg=", "Zg", "Zh==", "Zm9=", "Z===", "====", "Zm=v", "Zg==Zg==", "Zm9v\n", " Zm9v",
                           "Zm9-", "Zm9_"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(base64Decode(text));
  }
}

// Width, height and depth agree with the PNG in the data. The APIC round trip depends on this,
// because such a frame has no fields for them and the reader has to take them from the image.
Picture samplePicture() {
  Picture picture;
  picture.type = 4;
  picture.mimeType = "image/png";
  picture.description = "Rückseite";
  picture.width = 500;
  picture.height = 400;
  picture.depth = 24;
  picture.colours = 0;
  picture.data = pngImage(500, 400, 8, 2);
  return picture;
}

TEST(PictureBlocks, FlacBlockLaysOutEveryFieldBigEndian) {
  const Picture picture = samplePicture();
  Bytes expected;
  appendBigEndian(expected, 4, 4);
  appendBigEndian(expected, 9, 4);
  appendText(expected, "image/png");
  // Lengths count bytes, not letters: the ü takes two in UTF-8, so nine letters make 10.
  appendBigEndian(expected, 10, 4);
  appendText(expected, "Rückseite");
  for (const unsigned long long value : {500, 400, 24, 0}) appendBigEndian(expected, value, 4);
  appendBigEndian(expected, picture.data.size(), 4);
  expected.insert(expected.end(), picture.data.begin(), picture.data.end());

  EXPECT_EQ(flacPictureBlock(picture), expected);
  EXPECT_EQ(readFlacPictureBlock(expected), picture);
  // Every cut short of the data's end loses a field; bytes behind the data are not the picture's.
  for (std::size_t size = 0; size < expected.size(); ++size) EXPECT_FALSE(readFlacPictureBlock(cut(expected, size)));
  Bytes longer = expected;
  longer.push_back(1);
  EXPECT_EQ(readFlacPictureBlock(longer), picture);
  Bytes hugeMime = expected;
  // Sets the top byte of the MIME length, which then reads 0xFF000009 and reaches far past the
  // block.
  hugeMime[4] = 0xFF;
  EXPECT_FALSE(readFlacPictureBlock(hugeMime));
}

struct FrameCase {
  const char* name;
  std::string content;
  Picture expected;
};

TEST(PictureBlocks, ApicAndPicFramesReadEveryEncoding) {
  const Bytes png = pngImage(2, 3, 8, 2);
  const std::string data(png.begin(), png.end());
  Picture front;
  // Expected even where a frame has an empty MIME type or just the letters PNG.
  front.mimeType = "image/png";
  front.width = 2;
  front.height = 3;
  front.depth = 24;
  front.data = png;
  Picture described = front;
  described.description = "Pochette ½";
  Picture back = front;
  back.type = 4;
  back.description = "Ω";
  // The first byte selects the text encoding, and the byte in front of the description is the
  // picture type. Lengths are passed because the literals contain zero bytes, where a plain
  // conversion would stop. Ω is U+03A9: A9 03 behind the little-endian mark, 03 A9 in big-endian
  // order and CE A9 in UTF-8.
  const std::vector<FrameCase> cases = {
      {"latin-1", std::string("\0image/png\0\3", 12) + "Pochette \xBD" + '\0' + data, described},
      {"UTF-16 with BOM", std::string("\1image/png\0\4\xFF\xFE\xA9\x03\0\0", 18) + data, back},
      {"UTF-16BE", std::string("\2image/png\0\4\x03\xA9\0\0", 16) + data, back},
      {"UTF-8", std::string("\3image/png\0\4\xCE\xA9\0", 15) + data, back},
      {"no MIME type", std::string("\0\0\3\0", 4) + data, front},
      {"version 2.2", std::string("\0PNG\3\0", 6) + data, front},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's name picks the reader, so renaming it would send the three-letter format to the
    // APIC reader.
    const bool pic = std::string_view(c.name) == "version 2.2";
    EXPECT_EQ(pic ? readPicFrameContent(c.content) : readApicFrameContent(c.content), c.expected);
  }
  for (const char* broken : {"", "\0", "\0image/png", "\4image/png\0\3\0"}) {
    SCOPED_TRACE(broken);
    EXPECT_FALSE(readApicFrameContent(std::string(broken, std::strlen(broken) + (broken[0] ? 1 : 0))));
  }
  EXPECT_FALSE(readApicFrameContent(std::string("\1image/png\0\3\xFF\xFE\x41\0", 15)));  // unterminated description
}

TEST(PictureBlocks, ApicContentKeepsTheDescriptionReadableAndRoundTrips) {
  Picture picture = samplePicture();
  picture.description = "Front";
  // A plain description is written with encoding byte 0 and one byte per letter: 1 + 9 + 1 + 1 + 5
  // + 1 = 18 bytes before the image.
  EXPECT_EQ(apicFrameContent(picture),
            std::string("\0image/png\0\4Front\0", 18) + std::string(picture.data.begin(), picture.data.end()));
  for (const char* description : {"", "Front", "Rückseite", "日本 😀"}) {
    SCOPED_TRACE(description);
    picture.description = description;
    EXPECT_EQ(readApicFrameContent(apicFrameContent(picture)), picture);
  }
}

TEST(PictureBlocks, WmPictureLaysOutTypeLengthMimeDescriptionAndData) {
  Picture picture;
  picture.mimeType = "image/jpeg";
  picture.description = "Ω";
  picture.data = jpegHeader(0xC0, 300, 200);
  // The stored value has no place for size and depth; they are set because the reader finds them
  // in the JPEG, with a depth of 3 * 8 = 24.
  picture.width = 300;
  picture.height = 200;
  picture.depth = 24;
  Bytes expected{3};
  // Counts the image's bytes alone, not the two texts between this number and the data.
  appendLittleEndian(expected, picture.data.size(), 4);
  for (const char c : std::string("image/jpeg")) expected.insert(expected.end(), {static_cast<unsigned char>(c), 0});
  // A two-byte zero closes the MIME type, then come Ω in little-endian UTF-16 and its own two-byte
  // zero.
  expected.insert(expected.end(), {0, 0, 0xA9, 0x03, 0, 0});
  expected.insert(expected.end(), picture.data.begin(), picture.data.end());

  EXPECT_EQ(wmPictureValue(picture), expected);
  EXPECT_EQ(readWmPictureValue(expected), picture);
  // The declared data length reaches exactly to the end, so even one missing byte must be noticed.
  for (std::size_t size = 0; size < expected.size(); ++size) EXPECT_FALSE(readWmPictureValue(cut(expected, size)));
}

TEST(PictureBlocks, ApeCoverItemIsFileNameZeroAndImage) {
  const Bytes jpeg = jpegHeader(0xC0, 40, 30);
  Bytes expected = toBytes("cover.jpg");
  // This zero is what separates the name from the image; the last check shows that a value without
  // one is refused.
  expected.push_back(0);
  expected.insert(expected.end(), jpeg.begin(), jpeg.end());
  EXPECT_EQ(apeCoverItemValue("cover.jpg", jpeg), expected);

  const std::optional<ApeCover> cover = readApeCoverItemValue(expected);
  ASSERT_TRUE(cover);
  EXPECT_EQ(cover->fileName, "cover.jpg");
  EXPECT_EQ(cover->picture.data, jpeg);
  EXPECT_EQ(cover->picture.mimeType, "image/jpeg");
  EXPECT_EQ(cover->picture.width, 40u);
  EXPECT_EQ(cover->picture.height, 30u);
  EXPECT_FALSE(readApeCoverItemValue(toBytes("cover.jpg")));
}

}  // namespace
