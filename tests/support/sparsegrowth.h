// Where a small real file may take a sparse hole that no reader looks at, so that it grows past
// 4 GiB and still reads as the same sound with the same tag: one way per kind of file.
#pragma once

#include <cstdint>
#include <optional>

#include "testfiles.h"

// Past 2^32, so that a position kept in 32 bits, signed or not, cannot pass.
inline constexpr std::uint64_t holeSize = (std::uint64_t{1} << 32) + 12345;

// The file as the bytes before the hole and the bytes behind it.
struct GrownLayout {
  Bytes head;
  Bytes tail;
};

// Trailing zeros behind the audio frames: the stream's header gives the play time.
std::optional<GrownLayout> zerosBehind(const Bytes& bytes);
// The hole behind the MPEG frames, before an ID3v1 tag at the end.
std::optional<GrownLayout> beforeId3v1(const Bytes& bytes);
// The hole before the last page, which the play time is read from.
std::optional<GrownLayout> beforeLastOggPage(const Bytes& bytes);
// The hole before the APE tag at the end (header and footer).
std::optional<GrownLayout> beforeApeTag(const Bytes& bytes);
// The hole at the end of the data object, whose size and the file size of the file properties grow by it.
std::optional<GrownLayout> insideAsfData(const Bytes& bytes);
// The hole at the end of "mdat", which takes a 64-bit size in the place of the 8-byte "free" atom in
// front of it (as ffmpeg leaves it for that): the samples and the chunk offsets stay where they are.
std::optional<GrownLayout> insideMp4Data(const Bytes& bytes);
// The hole at the end of a DSF file's data chunk, before the tag: the data chunk's size, the file
// size and the metadata offset grow by it; the play time comes from the sample count.
std::optional<GrownLayout> insideDsfData(const Bytes& bytes);
