/*
 * Converts a Picture to and from the byte layouts of the different tag formats. The readers step
 * through the value with a FieldReader, each field read only if the one before it succeeded, so
 * one test at the end of a chain covers them all. Layouts without image dimensions are passed to
 * completeFromImageHeader once the data is in place. The writers append the fields in the order
 * the readers take them.
 */
#include "formats/flac/pictureblocks.h"

#include "formats/flac/flacmetadata.h"
#include "formats/common/imageheader.h"
#include "platform/byteorder.h"
#include "platform/failurereason.h"
#include "platform/text.h"

namespace {

// Reads fields front to back; every read fails once the bytes run out.
class FieldReader {
public:
  // Holds a view, not a copy: the bytes must outlive the reader and the spans it hands out.
  explicit FieldReader(ByteSpan bytes) : bytes_(bytes) {}

  std::optional<ByteSpan> take(std::size_t count) {
    // Compared by subtraction because position_ + count could wrap for a huge count; position_
    // never exceeds the size, so the difference cannot. A failed read leaves the position where it
    // was.
    if (count > bytes_.size() - position_) return std::nullopt;
    const ByteSpan taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }
  std::optional<std::uint32_t> byte() {
    const auto taken = take(1);
    return taken ? std::optional<std::uint32_t>((*taken)[0]) : std::nullopt;
  }
  std::optional<std::uint32_t> bigEndian32() {
    const auto taken = take(4);
    if (!taken) return std::nullopt;
    // The :: is needed to reach the free function, which the member of the same name hides.
    return ::bigEndian32(taken->data());
  }
  std::optional<std::uint32_t> littleEndian32() {
    const auto taken = take(4);
    return taken ? std::optional<std::uint32_t>(::littleEndian32(taken->data())) : std::nullopt;
  }
  // Bytes up to a terminator of unitSize zero bytes (aligned to units), the terminator skipped.
  std::optional<ByteSpan> terminated(std::size_t unitSize) {
    // Stepping by whole units keeps a zero pair from being found across two characters. In 41 00
    // 00 00 with unitSize 2, the unit at 0 is not zero and the one at 2 is, so the text is 41 00;
    // a search byte by byte would stop at 1.
    for (std::size_t i = position_; i + unitSize <= bytes_.size(); i += unitSize) {
      bool zero = true;
      for (std::size_t k = 0; k < unitSize; ++k) zero = zero && bytes_[i + k] == 0;
      if (!zero) continue;
      const ByteSpan text = bytes_.subspan(position_, i - position_);
      position_ = i + unitSize;
      return text;
    }
    return std::nullopt;
  }
  // Cannot fail; the span is empty when nothing is left.
  ByteSpan rest() {
    const ByteSpan taken = bytes_.subspan(position_);
    position_ = bytes_.size();
    return taken;
  }

private:
  ByteSpan bytes_;
  std::size_t position_ = 0;
};

void appendBytes(ByteBuffer& out, ByteSpan bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

// Writes no byte-order mark; a caller whose format wants one puts it in front.
void appendTerminatedUtf16(ByteBuffer& out, std::string_view text) {
  appendUtf16LittleEndian(out, ansiToUtf16(text));
  out.insert(out.end(), 2, 0);
}

// A byte-order mark at the start overrides the given order.
std::string utf16Text(ByteSpan bytes, bool bigEndian) { return utf16ToAnsi(utf16Units(bytes, bigEndian, true)); }

enum Id3Encoding : std::uint8_t { latin1 = 0, utf16 = 1, utf16BigEndian = 2, utf8 = 3 };

// Does not reject unknown encodings: the default case would read them as little-endian UTF-16, so
// callers check the range first.
std::string id3Text(std::uint32_t encoding, ByteSpan bytes) {
  switch (encoding) {
    case latin1: return latin1ToAnsi(textOf(bytes));
    case utf8: return utf8PrefixToAnsi(textOf(bytes));
    default: return utf16Text(bytes, encoding == utf16BigEndian);
  }
}

// The picture part the APIC and PIC frames share: type, description, data.
std::optional<Picture> readTypeDescriptionData(FieldReader& fields, std::uint32_t encoding, std::string mimeType) {
  const auto type = fields.byte();
  // UTF-16 descriptions end in a zero pair, the other encodings in a single zero byte. A missing
  // terminator makes the whole frame unreadable, as the start of the image would be unknown.
  const auto description = type ? fields.terminated(encoding == utf16 || encoding == utf16BigEndian ? 2 : 1)
                                 : std::nullopt;
  if (!description) return std::nullopt;
  Picture picture;
  picture.type = static_cast<std::uint8_t>(*type);
  picture.mimeType = std::move(mimeType);
  picture.description = id3Text(encoding, *description);
  // The frame stores no data length, so everything behind the description is the image.
  const ByteSpan data = fields.rest();
  picture.data.assign(data.begin(), data.end());
  completeFromImageHeader(picture);
  return picture;
}

}  // namespace

ByteBuffer flacPictureBlock(const Picture& picture) {
  ByteBuffer block;
  // 32 is the size of the eight 4-byte fields around the variable parts.
  block.reserve(32 + picture.mimeType.size() + picture.description.size() + picture.data.size());
  appendBigEndian32(block, picture.type);
  // The lengths count bytes, not characters, and the texts have no terminator.
  appendBigEndian32(block, picture.mimeType.size());
  appendBytes(block, bytesOf(picture.mimeType));
  appendBigEndian32(block, picture.description.size());
  appendBytes(block, bytesOf(picture.description));
  for (const std::uint32_t value : {picture.width, picture.height, picture.depth, picture.colours})
    appendBigEndian32(block, value);
  appendBigEndian32(block, picture.data.size());
  appendBytes(block, picture.data);
  return block;
}

// With the 10-byte MIME type image/jpeg and no description, 42 bytes are taken and the image may
// have up to 16777173.
bool flacPictureFits(const Picture& picture) {
  constexpr std::size_t fixedFields = 8 * 4;  // type, the three lengths, width, height, depth, colours
  if (fixedFields + picture.mimeType.size() + picture.description.size() + picture.data.size() <=
      static_cast<std::size_t>(FlacLargestBlock))
    return true;
  noteFailure(FailureReason::pictureTooLarge);
  return false;
}

bool flacPictureEditFits(const PictureEdit& edit) {
  // Only SetFront brings a new picture block, so the other actions pass without a look at
  // edit.picture.
  return edit.action != PictureEdit::Action::SetFront || flacPictureFits(edit.picture);
}

std::optional<Picture> readFlacPictureBlock(ByteSpan block) {
  FieldReader fields(block);
  const auto type = fields.bigEndian32();
  // Picture keeps the type in one byte, so a larger one is refused rather than cut. Such a block
  // counts as unreadable, and setPictureBlocks in flacfile.cpp therefore leaves it in the file.
  if (!type || *type > 255) return std::nullopt;
  const auto mimeLength = fields.bigEndian32();
  const auto mime = mimeLength ? fields.take(*mimeLength) : std::nullopt;
  const auto descriptionLength = mime ? fields.bigEndian32() : std::nullopt;
  const auto description = descriptionLength ? fields.take(*descriptionLength) : std::nullopt;
  if (!description) return std::nullopt;
  Picture picture;
  picture.type = static_cast<std::uint8_t>(*type);
  picture.mimeType = eightBitToAnsi(textOf(*mime));
  picture.description = eightBitToAnsi(textOf(*description));
  // Must run in the stored order, which is also the order flacPictureBlock writes.
  for (std::uint32_t* value : {&picture.width, &picture.height, &picture.depth, &picture.colours}) {
    const auto read = fields.bigEndian32();
    if (!read) return std::nullopt;
    *value = *read;
  }
  const auto dataLength = fields.bigEndian32();
  // The length must fit in what is left; bytes behind the data are ignored.
  const auto data = dataLength ? fields.take(*dataLength) : std::nullopt;
  if (!data) return std::nullopt;
  picture.data.assign(data->begin(), data->end());
  return picture;
}

std::string apicFrameContent(const Picture& picture) {
  // ISO-8859-1 when every character of the description has a byte there, else UTF-16, so that
  // other readers see what was typed.
  const std::optional<std::string> latin1Description = ansiToLatin1(picture.description);
  // The encoding byte applies to the description alone; the MIME type is ISO-8859-1 either way.
  std::string content(1, static_cast<char>(latin1Description ? latin1 : utf16));
  // A MIME type that has no ISO-8859-1 form is written as empty.
  content += ansiToLatin1(picture.mimeType).value_or("");
  content += '\0';
  content += static_cast<char>(picture.type);
  if (latin1Description) {
    content += *latin1Description;
    content += '\0';
  } else {
    // Encoding 1 leaves the byte order to the mark; FF FE announces the little-endian units that
    // appendTerminatedUtf16 writes.
    ByteBuffer description{0xFF, 0xFE};
    appendTerminatedUtf16(description, picture.description);
    content += textOf(description);
  }
  content += textOf(picture.data);
  return content;
}

std::optional<Picture> readApicFrameContent(std::string_view content) {
  FieldReader fields(bytesOf(content));
  const auto encoding = fields.byte();
  // Encodings above 3 are refused here, before id3Text sees them. The MIME type ends in a single
  // zero byte even when the description is UTF-16.
  const auto mime = encoding && *encoding <= utf8 ? fields.terminated(1) : std::nullopt;
  if (!mime) return std::nullopt;
  return readTypeDescriptionData(fields, *encoding, latin1ToAnsi(textOf(*mime)));
}

std::optional<Picture> readPicFrameContent(std::string_view content) {
  FieldReader fields(bytesOf(content));
  const auto encoding = fields.byte();
  // Only encodings 0 and 1 are taken here, and the format is three bytes without a terminator.
  const auto format = encoding && *encoding <= utf16 ? fields.take(3) : std::nullopt;
  if (!format) return std::nullopt;
  const std::string name = lowerAscii(textOf(*format));
  // Any other format gives an empty MIME type, and the picture is still read.
  std::string mime = name == "jpg" ? "image/jpeg" : name == "png" ? "image/png" : std::string();
  return readTypeDescriptionData(fields, *encoding, std::move(mime));
}

ByteBuffer wmPictureValue(const Picture& picture) {
  ByteBuffer value{picture.type};
  // The data length stands ahead of both texts, so the reader must hold on to it until they are
  // passed.
  appendLittleEndian32(value, picture.data.size());
  appendTerminatedUtf16(value, picture.mimeType);
  appendTerminatedUtf16(value, picture.description);
  appendBytes(value, picture.data);
  return value;
}

std::optional<Picture> readWmPictureValue(ByteSpan value) {
  FieldReader fields(value);
  const auto type = fields.byte();
  const auto dataLength = type ? fields.littleEndian32() : std::nullopt;
  const auto mime = dataLength ? fields.terminated(2) : std::nullopt;
  const auto description = mime ? fields.terminated(2) : std::nullopt;
  // Taken only now, since the image lies behind the two texts although its length came before
  // them.
  const auto data = description ? fields.take(*dataLength) : std::nullopt;
  if (!data) return std::nullopt;
  Picture picture;
  picture.type = static_cast<std::uint8_t>(*type);
  picture.mimeType = utf16Text(*mime, false);
  picture.description = utf16Text(*description, false);
  picture.data.assign(data->begin(), data->end());
  completeFromImageHeader(picture);
  return picture;
}

// The file name must hold no zero byte: readApeCoverItemValue ends it at the first one and would
// count the remainder as image.
ByteBuffer apeCoverItemValue(const std::string& fileName, ByteSpan image) {
  ByteBuffer value(fileName.begin(), fileName.end());
  value.push_back(0);
  appendBytes(value, image);
  return value;
}

std::optional<ApeCover> readApeCoverItemValue(ByteSpan value) {
  FieldReader fields(value);
  const auto fileName = fields.terminated(1);
  if (!fileName) return std::nullopt;
  ApeCover cover;
  cover.fileName = eightBitToAnsi(textOf(*fileName));
  // The value carries no picture type, so the reader sets the front cover itself.
  cover.picture.type = PictureFrontCover;
  const ByteSpan data = fields.rest();
  cover.picture.data.assign(data.begin(), data.end());
  completeFromImageHeader(cover.picture);
  return cover;
}
