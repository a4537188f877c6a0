/*
 * Supplies the texts and the cover that the tests save, and wraps a save of every panel box or of
 * the extended fields in one call. Each wrapper builds a change set, passes it to saveTagChanges
 * and reduces the result to a bool.
 */
#include "savedvalues.h"

#include <cstdint>

#include "testfiles.h"
#include "core/panelview.h"
#include "platform/crc32.h"

audiotag smallTexts() { return {"Title", "Artist", "Album", "3", "2024", "Rock", "Short", "(c) V"}; }

audiotag largeTexts() {
  return {"Grüße aus Köln", std::string(300, 'a'), std::string(300, 'l'), "12", "1999",
          "Jazz", std::string(2000, 'c'), std::string(200, 'r')};
}

bool saveEveryBox(const std::string& path, const audiotag& texts) {
  EditedFields every;
  every.fill(true);
  return static_cast<bool>(saveTagChanges(path, {panelChanges(path, texts, every), {}, std::nullopt}));
}

bool saveExtendedFields(const std::string& path, const ExtendedTag& fields) {
  // The first argument is an empty value, not fields read from path, so the wrapper itself reads
  // nothing from the file.
  return static_cast<bool>(saveTagChanges(path, {extendedChanges({}, fields), {}, std::nullopt}));
}

namespace {

void appendPngChunk(Bytes& png, const std::string& type, const Bytes& data) {
  appendBigEndian(png, data.size(), 4);
  const std::size_t typeStart = png.size();
  appendText(png, type);
  png.insert(png.end(), data.begin(), data.end());
  // The span starts at the type, leaving out the length and all earlier chunks.
  appendBigEndian(png, crc32(ByteSpan(png).subspan(typeStart)), 4);
}

}  // namespace

PictureEdit largeCoverEdit() {
  // A sound 1 x 1 RGB PNG (its pixel in a stored zlib block), which decoders read to IEND, then filler.
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  appendPngChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  const Bytes scanline{0, 0xC0, 0x40, 0x20};
  std::uint32_t a = 1, b = 0;
  for (const unsigned char byte : scanline) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  Bytes zlib{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF};
  zlib.insert(zlib.end(), scanline.begin(), scanline.end());
  appendBigEndian(zlib, (b << 16) | a, 4);
  appendPngChunk(png, "IDAT", zlib);
  appendPngChunk(png, "IEND", {});
  // The PNG proper takes 72 bytes, so filler starts at i = 72 with 504, cut to 248, and runs up to
  // 500000 bytes.
  for (std::size_t i = png.size(); i < 500 * 1000; ++i) png.push_back(static_cast<unsigned char>(i * 7));

  PictureEdit edit;
  edit.action = PictureEdit::Action::SetFront;
  edit.picture.mimeType = "image/png";
  edit.picture.width = 1;
  edit.picture.height = 1;
  edit.picture.depth = 24;
  edit.picture.data.assign(png.begin(), png.end());
  return edit;
}
