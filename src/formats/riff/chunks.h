// The chunks of a RIFF (WAV, little-endian sizes) or IFF (AIFF, big-endian sizes) file: the form
// header, then chunks of a four-character identifier, a 32-bit size and the data, padded to an even
// length. An RF64 or BW64 form (a WAV over 4 GiB) takes its sizes from the ds64 chunk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InputFile;

struct Chunk {
  std::string id;
  std::int64_t position = 0;  // of its 8-byte header
  std::int64_t size = 0;      // of its data, the pad byte not counted
  // Where its bytes end: behind the pad byte of an odd size, when the form holds that byte.
  std::int64_t end = 0;

  std::int64_t dataPosition() const { return position + 8; }
};

struct ChunkForm {
  bool bigEndian = false;     // IFF
  bool largeForm = false;     // RF64 or BW64: the sizes of the form and of the data chunk in ds64
  std::string formType;       // "WAVE", "AIFF", "AIFC"
  std::int64_t end = 0;       // behind the form's last byte
  // In file order, up to the first that does not fit; sound data that runs past the end is cut to it.
  std::vector<Chunk> chunks;
  // A size runs past the form or the file, or the form's end past the file: what the form holds
  // cannot be known for sure, and a save would lose or mangle it.
  bool damaged = false;

  const Chunk* find(std::string_view id) const;
};

// The form of a RIFF/RF64/BW64 "WAVE" or FORM "AIFF"/"AIFC" file; none when the file is neither.
std::optional<ChunkForm> readChunkForm(InputFile& file);

// The 8-byte header of a chunk of that size in the form's byte order.
std::string chunkHeader(const ChunkForm& form, std::string_view id, std::uint32_t size);
