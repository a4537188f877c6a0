// Ogg pages (RFC 3533): page headers, the page checksum, building pages, and reading the packets of
// one logical stream across page boundaries.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/byteorder.h"
#include "platform/files.h"

constexpr std::int32_t OggHeaderSize = 27;
constexpr std::uint8_t OggContinued = 0x01;
constexpr std::uint8_t OggFirstPage = 0x02;
constexpr std::uint8_t OggLastPage = 0x04;

struct OggPage {
  std::int64_t position = 0;  // of the capture pattern in the file
  std::uint8_t flags = 0;
  std::int64_t granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  std::uint32_t checksum = 0;
  std::uint8_t segmentCount = 0;
  std::array<std::uint8_t, 255> lacing{};

  std::int32_t headerSize() const { return OggHeaderSize + segmentCount; }
  std::int32_t bodySize() const;
  // File position right behind the page.
  std::int64_t end() const { return position + headerSize() + bodySize(); }
};

// Reads the page header and segment table at position: false unless "OggS", version 0 and the whole
// segment table are there. The body is not read and may run past the end of the file.
bool readOggPage(InputFile& file, std::int64_t position, OggPage& page);

// Ogg CRC-32: polynomial 0x04C11DB7, most significant bit first, no complement; continues crc.
std::uint32_t oggChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0);

// The stored form of a page: header, segment table and body, with its checksum computed.
// The body must hold exactly the bytes the segment table counts.
ByteBuffer oggPageBytes(const OggPage& page, const std::uint8_t* body);

// Lays packets out over as few pages as the 255-entry segment table allows; the last packet ends
// its page. Pages are numbered on from firstSequence, carry serial and, on the last one, lastFlags.
// A page on which no packet ends gets granule position -1, the others 0 (header packets).
std::vector<ByteBuffer> paginatePackets(const std::vector<ByteBuffer>& packets, std::uint32_t serial,
                                      std::uint32_t firstSequence, std::uint8_t lastFlags);

// Copies the pages of the stream from position on with their sequence numbers moved by shift (modulo
// 2^32) and fresh checksums, up to its last page (at once with ended), then whatever follows as it is,
// such as a chained stream. False for a damaged page, or a page of another stream before the last
// page (a multiplexed file).
bool copyRenumberedPages(InputFile& file, ReplacementFile& out, std::int64_t position, std::uint32_t serial,
                         std::uint32_t shift, bool ended);

// The granule position of the last page of the stream that starts between farthest and nearest
// bytes before the end of the file; 0 when there is none. A page cut off before its serial number
// is taken as the stream's own.
std::int64_t lastPageGranule(InputFile& file, std::uint32_t serial, std::int32_t farthest, std::int32_t nearest);

// Reads the packets of a logical stream from a page on, following each packet across pages of the
// same stream. Reading stops at the end of the current packet; a packet cut by the end of the file
// or by a page that does not continue it reads as far as it goes and stays incomplete.
class OggPacketReader {
public:
  // Starts at the first packet of the page; a page that continues an earlier packet offers none.
  OggPacketReader(InputFile& file, const OggPage& page);

  // Reads or skips up to count bytes of the current packet; the number done.
  std::int32_t read(void* buffer, std::int32_t count);
  std::int32_t skip(std::int64_t count);
  // Appends the rest of the current packet; true when the packet ended whole.
  bool readRest(ByteBuffer& out);
  // True once the current packet has been read to its last lacing value.
  bool packetEnded();
  // Moves behind the current packet to the next one; false when the current one does not end whole.
  bool nextPacket();

  // The page the reader is on, how many pages it entered after the first, and how many entries of
  // that page's segment table lie behind it.
  const OggPage& page() const { return page_; }
  int pagesEntered() const { return pagesEntered_; }
  int segmentsDone() const { return segment_; }

private:
  std::int64_t advance(std::uint8_t* out, std::int64_t count, bool settle);
  bool enterNextPage(bool continuing);

  InputFile& file_;
  OggPage page_;
  int pagesEntered_ = 0;
  int segment_ = 0;             // entry of the segment table being read
  std::int32_t offset_ = 0;     // bytes of that entry already read
  std::int64_t segmentPos_ = 0; // file position of that entry's bytes
  bool ended_ = false;
  bool broken_ = false;
};
