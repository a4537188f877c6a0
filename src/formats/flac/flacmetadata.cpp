/*
 * Turns the metadata in front of the audio into a list of blocks and back into bytes. Reading
 * walks the block headers up to the one flagged last, which also yields where the audio starts;
 * the audio region and the stream facts are derived from that result. Writing recomputes lengths
 * and the last flag.
 */
#include "formats/flac/flacmetadata.h"

#include <cstring>

#include "formats/id3v2/id3v2skip.h"

namespace {

constexpr std::int32_t streamInfoSize = 34;
constexpr std::uint8_t lastBlockFlag = 0x80;

bool loadedAlways(std::uint8_t type) { return type == FlacStreamInfo || type == FlacVorbisComment; }

}  // namespace

std::optional<FlacMetadata> readFlacMetadata(InputFile& file, bool loadEveryBlock) {
  FlacMetadata metadata;
  // The marker is looked for behind a leading ID3v2 tag; all later positions build on this offset.
  metadata.start = leadingId3v2Size(file);
  std::uint8_t marker[4];
  if (!file.readAt(metadata.start, marker, 4) || std::memcmp(marker, "fLaC", 4) != 0) return std::nullopt;
  std::int64_t at = metadata.start + 4;
  for (bool last = false; !last;) {
    std::uint8_t header[FlacBlockHeaderSize];
    if (at + FlacBlockHeaderSize > file.size() || !file.readAt(at, header, 4))
      return std::nullopt;
    FlacBlock block;
    last = (header[0] & lastBlockFlag) != 0;
    block.type = header[0] & 0x7F;
    block.length = static_cast<std::int32_t>(bigEndian(header + 1, 3));
    block.position = at + FlacBlockHeaderSize;
    at = block.position + block.length;
    // Checked before the data is loaded, so a length running past the file never leads to a buffer
    // of that size.
    if (at > file.size()) return std::nullopt;
    // flacStreamFacts relies on this: the first block is STREAMINFO and has all its 34 bytes.
    if (metadata.blocks.empty() && (block.type != FlacStreamInfo || block.length != streamInfoSize)) return std::nullopt;
    if (loadEveryBlock || loadedAlways(block.type)) {
      block.data.resize(static_cast<std::size_t>(block.length));
      if (!file.readAt(block.position, block.data.data(), block.length)) return std::nullopt;
    }
    metadata.blocks.push_back(std::move(block));
  }
  metadata.audioStart = at;
  return metadata;
}

std::optional<AudioRegion> flacAudioRegion(InputFile& file) {
  const std::optional<FlacMetadata> metadata = readFlacMetadata(file, false);
  if (!metadata) return std::nullopt;
  AudioRegion region;
  addRange(region, metadata->audioStart, file.size() - metadata->audioStart);
  return region;
}

// Needs the data of every block loaded: a block read without it would be written with length 0.
ByteBuffer flacMetadataBytes(const std::vector<FlacBlock>& blocks) {
  ByteBuffer out{'f', 'L', 'a', 'C'};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const FlacBlock& block = blocks[i];
    out.push_back(static_cast<std::uint8_t>(block.type | (i + 1 == blocks.size() ? lastBlockFlag : 0)));
    appendBigEndian(out, block.data.size(), 3);
    out.insert(out.end(), block.data.begin(), block.data.end());
  }
  return out;
}

FlacStreamFacts flacStreamFacts(const FlacMetadata& metadata) {
  // Behind the block and frame sizes: 20 bits of sample rate, 3 of channels, 5 of sample size and 36
  // of total samples.
  const std::uint8_t* bits = metadata.blocks.front().data.data() + 10;
  // The four fields make up 64 bits, bytes 10 to 17 of the block, so one read gets them all.
  const std::uint64_t packed = bigEndian64(bits);
  FlacStreamFacts info;
  info.sampleRate = static_cast<std::uint32_t>(packed >> 44);
  // Channels are stored less one: a stored 1 means stereo.
  info.channels = static_cast<std::uint32_t>((packed >> 41) & 0x7) + 1;
  info.totalSamples = packed & 0xFFFFFFFFFull;
  return info;
}
