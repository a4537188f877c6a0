/*
 * Assembles WAV, AIFF and DSF files and an ID3v2.3 tag as byte vectors. For WAV and AIFF,
 * formChunk() frames the parts and chunkForm() wraps them, with one flag choosing the byte order,
 * which must be the same for both. dsfFile() writes its chunks directly, because their sizes are
 * counted differently.
 */
#include "chunkfiles.h"

#include <cmath>

namespace {

void appendNumber(Bytes& out, bool bigEndian, unsigned long long value, int byteCount) {
  if (bigEndian)
    appendBigEndian(out, value, byteCount);
  else
    appendLittleEndian(out, value, byteCount);
}

// The size leaves out the ten header bytes but counts the encoding byte 0 before the text: "Title"
// gives 6, and a frame of 16 bytes.
void appendFrame(Bytes& out, const std::string& identifier, const std::string& content) {
  appendText(out, identifier);
  appendBigEndian(out, content.size() + 1, 4);
  appendBigEndian(out, 0, 2);
  out.push_back(0);
  appendText(out, content);
}

// The rate as an IEEE 754 80-bit extended number: exponent, then the mantissa with its integer bit.
Bytes extendedRate(int rate) {
  // The position of the highest set bit, for a positive rate. 44100 gives 15, so the exponent is
  // 16398 and the mantissa 44100 << 48, or AC44 and six zero bytes.
  int highest = 0;
  while ((rate >> (highest + 1)) != 0) ++highest;
  Bytes out;
  appendBigEndian(out, 16383 + highest, 2);
  appendBigEndian(out, static_cast<unsigned long long>(rate) << (63 - highest), 8);
  return out;
}

}  // namespace

Bytes formChunk(bool bigEndian, const std::string& id, const Bytes& data) {
  Bytes out = toBytes(id);
  appendNumber(out, bigEndian, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
  // The pad byte is not in the stored size: 5 bytes of data store 5 and take 14 bytes in all.
  if (data.size() & 1) out.push_back(0);
  return out;
}

Bytes chunkForm(bool bigEndian, const std::string& formType, const std::vector<Bytes>& chunks) {
  Bytes body = toBytes(formType);
  for (const Bytes& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
  Bytes out = toBytes(bigEndian ? "FORM" : "RIFF");
  // The size counts the form type and the chunks, but not the first eight bytes.
  appendNumber(out, bigEndian, body.size(), 4);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes pcmFrames(int frames, bool bigEndian) {
  Bytes out;
  for (int i = 0; i < frames; ++i) {
    const auto sample = static_cast<std::int16_t>(9000 * std::sin(i * 0.05));
    appendNumber(out, bigEndian, static_cast<std::uint16_t>(sample), 2);
    // The second channel is the first one inverted.
    appendNumber(out, bigEndian, static_cast<std::uint16_t>(-sample), 2);
  }
  return out;
}

Bytes wavFormatChunk(int rate) {
  Bytes data;
  appendLittleEndian(data, 1, 2);
  appendLittleEndian(data, 2, 2);
  appendLittleEndian(data, rate, 4);
  // Bytes per second: two channels of two bytes make a frame of 4.
  appendLittleEndian(data, rate * 4, 4);
  appendLittleEndian(data, 4, 2);
  appendLittleEndian(data, 16, 2);
  return formChunk(false, "fmt ", data);
}

Bytes aiffCommonChunk(int frames, int rate) {
  Bytes data;
  appendBigEndian(data, 2, 2);
  appendBigEndian(data, frames, 4);
  appendBigEndian(data, 16, 2);
  const Bytes extended = extendedRate(rate);
  data.insert(data.end(), extended.begin(), extended.end());
  return formChunk(true, "COMM", data);
}

Bytes aiffSoundChunk(int frames) {
  Bytes data(8, 0);
  const Bytes sound = pcmFrames(frames, true);
  data.insert(data.end(), sound.begin(), sound.end());
  return formChunk(true, "SSND", data);
}

Bytes dsfFile(int blocksPerChannel, const Bytes& tag) {
  const int channels = 2;
  const unsigned long long dataBytes = 1ULL * blocksPerChannel * channels * dsfBlockBytes;
  // Three chunk parts of 28, 52 and 12 bytes precede the sound. Four blocks per channel are 32768
  // bytes, which puts the tag at 32860.
  const unsigned long long tagOffset = 28 + 52 + 12 + dataBytes;
  Bytes out = toBytes("DSD ");
  appendLittleEndian(out, 28, 8);
  appendLittleEndian(out, tagOffset + tag.size(), 8);
  appendLittleEndian(out, tag.empty() ? 0 : tagOffset, 8);
  appendText(out, "fmt ");
  appendLittleEndian(out, 52, 8);
  for (const unsigned long long field : {1ULL, 0ULL, 2ULL, 2ULL, 1ULL * dsfRate, 1ULL})
    appendLittleEndian(out, field, 4);
  // Samples per channel, eight to a byte: four blocks hold 131072.
  appendLittleEndian(out, 8ULL * blocksPerChannel * dsfBlockBytes, 8);
  appendLittleEndian(out, dsfBlockBytes, 4);
  appendLittleEndian(out, 0, 4);
  appendText(out, "data");
  // DSF chunk sizes include the 12 bytes of identifier and size, unlike those of formChunk().
  appendLittleEndian(out, 12 + dataBytes, 8);
  // Alternating bits: the silence of 1-bit sound, varied per block so that a moved block shows.
  for (unsigned long long i = 0; i < dataBytes; ++i) out.push_back(static_cast<unsigned char>(0x69 ^ (i / dsfBlockBytes)));
  out.insert(out.end(), tag.begin(), tag.end());
  return out;
}

Bytes id3v23Tag(int totalSize, const std::string& title, bool withPicture) {
  Bytes frames;
  appendFrame(frames, "TIT2", title);
  // A field the panel does not show, and a frame the table does not name: a save must keep both.
  appendFrame(frames, "TCOM", "Old composer");
  if (withPicture)
    appendFrame(frames, "APIC", std::string("image/png") + '\0' + '\3' + "cover" + '\0' + "\x89PNG not really");

  Bytes tag;
  appendText(tag, "ID3");
  tag.insert(tag.end(), {3, 0, 0});
  const int size = totalSize - 10;
  // Seven bits to a byte, without the ten header bytes: a total of 1024 stores 1014 as 00 00 07
  // 76.
  for (int shift : {21, 14, 7, 0}) tag.push_back(static_cast<unsigned char>((size >> shift) & 0x7F));
  tag.insert(tag.end(), frames.begin(), frames.end());
  // Fills up with zeros, but would cut off frames if totalSize were too small for them.
  tag.resize(static_cast<std::size_t>(totalSize), 0);
  return tag;
}
