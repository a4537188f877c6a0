/*
 * Assembles the sample files, panel texts and cover edit that the reliability tests work with.
 * samplesFor gathers three kinds in turn: files joined in memory from hand-built tags and audio,
 * one file made by an encoder, and files of the peer corpus. Whatever cannot be made or found is
 * left out, so the list may be short or even empty. The byte builders append to a growing buffer,
 * so the order of their calls is the order in the file.
 */
#include "samples.h"

#include <filesystem>

#include "encodedfiles.h"

Bytes mpegFrames(int count) {
  Bytes out;
  for (int i = 0; i < count; ++i) {
    appendBigEndian(out, 0xFFFB9000u, 4);
    // The header announces 128 kbit/s at 44100 Hz without a padding byte: 144 * 128000 / 44100 =
    // 417.9, cut to 417, so 413 bytes follow the 4 of the header. With another length the next
    // header would not be where a decoder looks for it.
    out.resize(out.size() + 413, 0);
  }
  return out;
}

namespace {

void appendFrame(Bytes& out, const std::string& identifier, const std::string& content) {
  appendText(out, identifier);
  // The size counts the encoding byte and the content but not the 10 header bytes: "Old title"
  // gives 9 + 1 = 10. In ID3v2.3 it is a plain number, unlike the tag's own size.
  appendBigEndian(out, content.size() + 1, 4);
  appendBigEndian(out, 0, 2);
  out.push_back(0);
  appendText(out, content);
}

}  // namespace

Bytes id3v23Tag(int totalSize, const std::string& title) {
  Bytes frames;
  appendFrame(frames, "TIT2", title);
  // A field the panel does not show, and a frame the table does not name: a save must keep both.
  appendFrame(frames, "TCOM", "Old composer");
  // The zero bytes are added as single characters because a string literal converted to
  // std::string would end at the first of them.
  appendFrame(frames, "APIC", std::string("image/png") + '\0' + '\3' + "cover" + '\0' + "\x89PNG not really");

  Bytes tag;
  appendText(tag, "ID3");
  tag.insert(tag.end(), {3, 0, 0});
  const int size = totalSize - 10;
  // The tag's size leaves out its 10-byte header and puts 7 bits in each byte: 2048 gives 2038 =
  // 15 * 128 + 118, written as 0, 0, 15, 118.
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<unsigned char>((size >> shift) & 0x7F));
  tag.insert(tag.end(), frames.begin(), frames.end());
  // This pads the tag, but would cut the frames if totalSize were less than 10 plus their length.
  tag.resize(static_cast<std::size_t>(totalSize), 0);
  return tag;
}

namespace {

Bytes id3v1Tag(const std::string& title) {
  Bytes tag;
  appendText(tag, "TAG" + title);
  // Zeros fill the fields after the title, and the genre byte then completes the fixed 128 bytes.
  // A title over 30 characters would run into the artist field.
  tag.resize(127, 0);
  tag.push_back(12);
  return tag;
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::vector<std::string> peerSamples(const std::string& extension) {
  if (extension == ".mp3") return {"ape-id3v2.mp3", "xing.mp3"};
  if (extension == ".ogg") return {"test.ogg", "lowercase-fields.ogg"};
  if (extension == ".ape") return {"mac-399-tagged.ape", "mac-399-id3v2.ape"};
  if (extension == ".wma") return {"silence-1.wma", "real_example.wma"};
  return {};
}

}  // namespace

// An empty result means that the extension has no such file; samplesFor then skips the encoder.
std::string encodedSample(const std::string& extension) {
  if (extension == ".mp3") return "lame-id3v2.mp3";
  if (extension == ".ogg") return "oggenc.ogg";
  if (extension == ".ape") return "tone-tagged.ape";
  if (extension == ".wma") return "ffmpeg-wmav2.wma";
  if (extension == ".flac") return "flac.flac";
  if (extension == ".opus") return "opusenc.opus";
  if (extension == ".m4a") return "ffmpeg-aac.m4a";
  return {};
}

std::vector<Sample> samplesFor(const std::string& extension) {
  std::vector<Sample> samples;
  if (extension == ".mp3") {
    // An ID3v1 tag is looked for in the last 128 bytes of a file, so it must be joined after the
    // frames.
    samples.push_back({"untagged-id3v1.mp3", joined({mpegFrames(12), id3v1Tag("Old")})});
    samples.push_back({"tagged-2048.mp3", joined({id3v23Tag(2048, "Old title"), mpegFrames(12)})});
  }
  if (extension == ".ape")
    samples.push_back({"id3v2-in-front.ape", joined({id3v23Tag(1024, "Old title"), readBytes(encodedFile("tone.ape"))})});
  if (const std::string flac = extension == ".flac" ? encodedFile("flac-no-padding.flac") : ""; !flac.empty())
    samples.push_back({"id3v2-no-padding.flac", joined({id3v23Tag(1024, "Old title"), readBytes(flac)})});
  if (extension == ".m4a")
    for (const char* name : {"ffmpeg-alac-faststart.m4a", "ffmpeg-aac-fragmented.m4a"})
      if (const std::string path = encodedFile(name); !path.empty()) samples.push_back({name, readBytes(path)});
  const std::string encoded = encodedSample(extension);
  if (const std::string path = encoded.empty() ? "" : encodedFile(encoded); !path.empty())
    samples.push_back({encoded, readBytes(path)});
  if (!peerCorpus().empty())
    for (const std::string& name : peerSamples(extension))
      if (std::filesystem::exists(peerCorpus() + "/" + name)) samples.push_back({name, readBytes(peerCorpus() + "/" + name)});
  return samples;
}

// The values are bound by position, so they must follow the order of audiotag's members.
audiotag smallTexts() { return {"Title", "Artist", "Album", "3", "2024", "Rock", "Short", "(c) V"}; }

audiotag largeTexts() {
  return {"Grüße aus Köln", std::string(300, 'a'), std::string(300, 'l'), "12", "1999",
          "Jazz", std::string(2000, 'c'), std::string(200, 'r')};
}

namespace {

std::uint32_t crc32(const Bytes& bytes, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < bytes.size(); ++i) {
    crc ^= bytes[i];
    // The subtraction turns the low bit into a mask, all ones for 1 and zero for 0, so the
    // polynomial is applied only when a one is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

void appendPngChunk(Bytes& png, const std::string& type, const Bytes& data) {
  appendBigEndian(png, data.size(), 4);
  // Taken after the length is written, because a PNG chunk's checksum covers its type and data but
  // not its length.
  const std::size_t typeStart = png.size();
  appendText(png, type);
  png.insert(png.end(), data.begin(), data.end());
  appendBigEndian(png, crc32(png, typeStart), 4);
}

}  // namespace

PictureEdit largeCoverEdit() {
  // A sound 1 x 1 RGB PNG (its pixel in a stored zlib block), which decoders read to IEND, then filler.
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  appendPngChunk(png, "IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0});
  const Bytes scanline{0, 0xC0, 0x40, 0x20};
  std::uint32_t a = 1, b = 0;
  for (const unsigned char byte : scanline) {
    // The zlib stream's Adler-32 sum. For these four bytes a ends at 289 and b at 740, which are
    // stored as 0x02E40121.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  // The last four bytes are the stored block's length, 4, low byte first, and its complement
  // 0xFFFB; both must change with the scanline's length.
  Bytes zlib{0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF};
  zlib.insert(zlib.end(), scanline.begin(), scanline.end());
  appendBigEndian(zlib, (b << 16) | a, 4);
  appendPngChunk(png, "IDAT", zlib);
  appendPngChunk(png, "IEND", {});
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
