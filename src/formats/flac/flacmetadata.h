// The metadata blocks of a FLAC stream: "fLaC", then blocks of a one-byte header (the last block's
// flag and the type) and a 24-bit big-endian length, STREAMINFO first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/common/audioregion.h"
#include "platform/byteorder.h"
#include "platform/files.h"

enum FlacBlockType : std::uint8_t {
  FlacStreamInfo = 0,
  FlacPadding = 1,
  FlacVorbisComment = 4,
  FlacPicture = 6,
};

constexpr std::int32_t FlacBlockHeaderSize = 4;
constexpr std::int32_t FlacLargestBlock = 0xFFFFFF;

struct FlacBlock {
  std::uint8_t type = 0;
  std::int64_t position = 0;  // of the block's data in the file
  std::int32_t length = 0;
  ByteBuffer data;            // loaded for STREAMINFO and VORBIS_COMMENT, for every block when asked
};

struct FlacMetadata {
  std::int64_t start = 0;       // of "fLaC": the size of an ID3v2 tag in front
  std::int64_t audioStart = 0;  // behind the last block
  std::vector<FlacBlock> blocks;
};

// Nothing unless the stream marker, a STREAMINFO block of its 34 bytes first, and every block up to
// the one marked last lie inside the file.
std::optional<FlacMetadata> readFlacMetadata(InputFile& file, bool loadEveryBlock);

// The audio frames: everything behind the last metadata block. Nothing when the metadata cannot be read.
std::optional<AudioRegion> flacAudioRegion(InputFile& file);

// The metadata as stored, from the stream marker on: the last block marked so.
ByteBuffer flacMetadataBytes(const std::vector<FlacBlock>& blocks);

struct FlacStreamFacts {
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
  std::uint64_t totalSamples = 0;  // 0 when the encoder did not know it

  double duration() const { return sampleRate == 0 ? 0 : static_cast<double>(totalSamples) / sampleRate; }
};

FlacStreamFacts flacStreamFacts(const FlacMetadata& metadata);
