/*
 * Turns Ogg pages into packets and packets back into pages. OggPacketReader walks a packet through
 * the segment table and fetches each further page with readOggPage, which copyRenumberedPages also
 * uses to step along a stream. Both that copy and paginatePackets build their output with
 * oggPageBytes, so every page they write gets its checksum there. The reader keeps its state
 * across calls: once a packet has ended, reads give nothing until nextPacket, and a broken reader
 * stays broken. lastPageGranule works apart from this and searches the raw bytes at the end of the
 * file.
 */
#include "formats/ogg/oggpages.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Each entry is the remainder of one byte placed in the top eight bits. For 1 the bit reaches the
// top after seven shifts and the eighth gives 0x04C11DB7, so table[1] is the polynomial itself.
constexpr std::array<std::uint32_t, 256> makeChecksumTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t r = i << 24;
    for (int bit = 0; bit < 8; ++bit) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
    table[i] = r;
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> checksumTable = makeChecksumTable();

}  // namespace

// At most 255 entries of 255, that is 65025 bytes, so the sum cannot overflow.
std::int32_t OggPage::bodySize() const {
  std::int32_t size = 0;
  for (int i = 0; i < segmentCount; ++i) size += lacing[i];
  return size;
}

// One read takes the longest possible header, 27 + 255 bytes. Near the end of the file it may come
// back shorter, which is fine as long as it covers the entries announced. On false, page may
// already be partly overwritten, which is why enterNextPage reads into a page of its own.
bool readOggPage(InputFile& file, std::int64_t position, OggPage& page) {
  if (position < 0) return false;
  std::uint8_t header[OggHeaderSize + 255];
  if (!file.seek(position)) return false;
  const std::int32_t got = file.read(header, sizeof header);
  if (got < OggHeaderSize || std::memcmp(header, "OggS", 4) != 0 || header[4] != 0) return false;
  page.position = position;
  page.flags = header[5];
  page.granule = static_cast<std::int64_t>(littleEndian64(header + 6));
  page.serial = littleEndian32(header + 14);
  page.sequence = littleEndian32(header + 18);
  page.checksum = littleEndian32(header + 22);
  page.segmentCount = header[26];
  if (got < page.headerSize()) return false;
  std::copy_n(header + OggHeaderSize, page.segmentCount, page.lacing.begin());
  return true;
}

// Passing an earlier result as crc continues the sum, so data in pieces gives the same value as in
// one run. The index stays below 256, being the top byte of crc combined with one data byte.
std::uint32_t oggChecksum(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
  for (std::size_t i = 0; i < size; ++i) crc = checksumTable[(crc >> 24) ^ data[i]] ^ (crc << 8);
  return crc;
}

ByteBuffer oggPageBytes(const OggPage& page, const std::uint8_t* body) {
  ByteBuffer bytes(static_cast<std::size_t>(page.headerSize() + page.bodySize()));
  std::memcpy(bytes.data(), "OggS", 4);
  bytes[4] = 0;
  bytes[5] = page.flags;
  storeLittleEndian(&bytes[6], static_cast<std::uint64_t>(page.granule), 8);
  storeLittleEndian(&bytes[14], page.serial, 4);
  storeLittleEndian(&bytes[18], page.sequence, 4);
  bytes[26] = page.segmentCount;
  std::copy_n(page.lacing.begin(), page.segmentCount, &bytes[OggHeaderSize]);
  std::copy_n(body, page.bodySize(), &bytes[static_cast<std::size_t>(page.headerSize())]);
  // Stored last, since the sum covers the whole page with its own four bytes still zero.
  // page.checksum is ignored here.
  storeLittleEndian(&bytes[22], oggChecksum(bytes.data(), bytes.size()), 4);
  return bytes;
}

// Works on one lacing list for all packets, cut every 255 entries, so a page may hold several
// packets or only part of one. A packet of 65025 bytes gives 255 entries of 255 and a closing 0:
// the first page gets granule position -1, the second is marked continued and has an empty body.
// Without packets there are no pages.
std::vector<ByteBuffer> paginatePackets(const std::vector<ByteBuffer>& packets, std::uint32_t serial,
                                      std::uint32_t firstSequence, std::uint8_t lastFlags) {
  ByteBuffer data;
  std::vector<std::uint8_t> lacing;
  for (const ByteBuffer& packet : packets) {
    data.insert(data.end(), packet.begin(), packet.end());
    // A packet ends at the first entry below 255, so one entry always follows the full ones: 600
    // bytes give 255, 255, 90, and 510 bytes give 255, 255, 0. Without that 0 the next packet
    // would be joined on.
    lacing.insert(lacing.end(), packet.size() / 255, 255);
    lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
  }
  std::vector<ByteBuffer> pages;
  std::size_t dataPos = 0;
  for (std::size_t first = 0; first < lacing.size(); first += 255) {
    OggPage page;
    page.serial = serial;
    page.sequence = firstSequence + static_cast<std::uint32_t>(pages.size());
    page.segmentCount = static_cast<std::uint8_t>(std::min<std::size_t>(255, lacing.size() - first));
    std::copy_n(lacing.begin() + static_cast<std::ptrdiff_t>(first), page.segmentCount, page.lacing.begin());
    // The packet runs on from the page before when that page's last entry was full.
    const bool continues = first > 0 && lacing[first - 1] == 255;
    const bool last = first + page.segmentCount == lacing.size();
    page.flags = static_cast<std::uint8_t>((continues ? OggContinued : 0) | (last ? lastFlags : 0));
    const bool packetEnds = std::any_of(page.lacing.begin(), page.lacing.begin() + page.segmentCount,
                                        [](std::uint8_t value) { return value < 255; });
    page.granule = packetEnds ? 0 : -1;
    pages.push_back(oggPageBytes(page, data.data() + dataPos));
    // Keeps the body in step with the table: the next page's bytes begin where this page's entries
    // stop.
    dataPos += static_cast<std::size_t>(page.bodySize());
  }
  return pages;
}

// A page that begins inside a packet starts the reader broken, so its calls yield nothing instead
// of a packet's tail taken for a whole one.
OggPacketReader::OggPacketReader(InputFile& file, const OggPage& page)
    : file_(file), page_(page), segmentPos_(page.position + page.headerSize()),
      broken_((page.flags & OggContinued) != 0) {}

std::int32_t OggPacketReader::read(void* buffer, std::int32_t count) {
  return static_cast<std::int32_t>(advance(static_cast<std::uint8_t*>(buffer), std::max(count, 0), false));
}

std::int32_t OggPacketReader::skip(std::int64_t count) {
  return static_cast<std::int32_t>(advance(nullptr, std::max<std::int64_t>(count, 0), false));
}

// The loop stops both at the packet's end and at a break, so packetEnded decides which it was. On
// false, out still holds what was read before the break.
bool OggPacketReader::readRest(ByteBuffer& out) {
  std::uint8_t chunk[16384];
  while (std::int32_t got = read(chunk, sizeof chunk)) out.insert(out.end(), chunk, chunk + got);
  return packetEnded();
}

bool OggPacketReader::packetEnded() {
  advance(nullptr, 0, true);
  return ended_;
}

// Skips whatever is left of the packet. Clearing ended_ is what lets advance move again; the next
// page is entered only when a later call needs it.
bool OggPacketReader::nextPacket() {
  advance(nullptr, INT64_MAX, true);
  if (!ended_) return false;
  ended_ = false;
  return true;
}

// Walks count bytes of the current packet, copying them to out when given. With settle, also walks
// over an empty last entry and onto the next page, so that the end of the packet is noticed.
std::int64_t OggPacketReader::advance(std::uint8_t* out, std::int64_t count, bool settle) {
  std::int64_t done = 0;
  while (!ended_ && !broken_) {
    // The page is used up. A full last entry means the packet goes on, so the next page must be
    // marked continued; a shorter one means the next page must begin a packet. An empty table
    // counts as going on, tested first so that no entry before the table is read.
    if (segment_ == page_.segmentCount) {
      if (count == done && !settle) break;
      // The packet goes on (or, after an ended one, the next packet begins) on the next page.
      if (!enterNextPage(segment_ == 0 || page_.lacing[segment_ - 1] == 255)) broken_ = true;
      continue;
    }
    const std::int32_t value = page_.lacing[segment_];
    // Reached also for an entry of 0, which ends the packet without giving a byte. This stands
    // before the count check, so an end on the same page is noticed without settle.
    if (offset_ == value) {
      segmentPos_ += value;
      offset_ = 0;
      ++segment_;
      ended_ = value < 255;
      continue;
    }
    if (count == done) break;
    // The entries up to the packet's end on this page lie one behind the other: take them at once.
    std::int64_t run = value - offset_;
    // With entries 255, 255, 10 and 100 bytes of the first already read, run is 155 + 255 + 10 =
    // 420, fetched by one file read.
    for (int i = segment_; page_.lacing[i] == 255 && i + 1 < page_.segmentCount; ++i) run += page_.lacing[i + 1];
    const std::int64_t take = std::min(run, count - done);
    const std::int64_t from = segmentPos_ + offset_;
    if (from + take > file_.size()) {
      broken_ = true;
      break;
    }
    if (out != nullptr &&
        !file_.readAt(from, out + done, static_cast<std::int32_t>(take))) {
      broken_ = true;
      break;
    }
    done += take;
    // Step over the entries just taken; the last may be left part-way.
    for (std::int64_t left = take; left > 0;) {
      const std::int64_t inEntry = std::min<std::int64_t>(page_.lacing[segment_] - offset_, left);
      offset_ += static_cast<std::int32_t>(inEntry);
      left -= inEntry;
      // An entry used up by the last byte taken is left to the top of the outer loop, which also
      // sets ended_.
      if (offset_ == page_.lacing[segment_] && left > 0) {
        segmentPos_ += offset_;
        offset_ = 0;
        ++segment_;
      }
    }
  }
  return done;
}

// Refuses a page of another serial, one that starts a stream, or one whose continued flag does not
// match. The reader's own page is replaced only after these checks pass.
bool OggPacketReader::enterNextPage(bool continuing) {
  OggPage next;
  if (!readOggPage(file_, page_.end(), next) || next.serial != page_.serial ||
      (next.flags & OggFirstPage) != 0 || ((next.flags & OggContinued) != 0) != continuing)
    return false;
  page_ = next;
  ++pagesEntered_;
  segment_ = 0;
  offset_ = 0;
  segmentPos_ = page_.position + page_.headerSize();
  return true;
}

// Works page by page, since the checksum covers the sequence number and has to be computed again.
// A stream without a last-page flag is copied up to the end of the file. On false, out may already
// hold part of the copy.
bool copyRenumberedPages(InputFile& file, ReplacementFile& out, std::int64_t position, std::uint32_t serial,
                    std::uint32_t shift, bool ended) {
  constexpr std::size_t flushSize = 1 << 20;
  ByteBuffer pending;
  ByteBuffer body;
  while (position < file.size() && !ended) {
    OggPage page;
    if (!readOggPage(file, position, page) || page.serial != serial || page.end() > file.size()) return false;
    body.resize(static_cast<std::size_t>(page.bodySize()));
    if (!file.readAt(position + page.headerSize(), body.data(), page.bodySize())) return false;
    // A page already damaged is not given a checksum that would pass it as sound.
    if (littleEndian32(oggPageBytes(page, body.data()).data() + 22) != page.checksum) return false;
    // Unsigned wrap makes a backward move possible: with shift 0xFFFFFFFF page 5 becomes page 4.
    page.sequence += shift;
    const ByteBuffer bytes = oggPageBytes(page, body.data());
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    if (pending.size() >= flushSize) {
      if (!out.write(pending.data(), static_cast<std::int32_t>(pending.size()))) return false;
      pending.clear();
    }
    ended = (page.flags & OggLastPage) != 0;
    position = page.end();
  }
  // Behind the end of the stream a chained stream may follow; it is copied as it is.
  return out.write(pending.data(), static_cast<std::int32_t>(pending.size())) && out.copyFrom(file, position);
}

std::int64_t lastPageGranule(InputFile& file, std::uint32_t serial, std::int32_t farthest, std::int32_t nearest) {
  const auto tailSize = static_cast<std::int32_t>(std::min<std::int64_t>(file.size(), farthest));
  const std::int64_t tailStart = file.size() - tailSize;
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tailSize));
  if (!file.readAt(tailStart, tail.data(), tailSize)) return 0;
  constexpr std::int32_t serialEnd = 18;
  // Goes backwards, so the first hit is the page nearest the end. A file shorter than nearest
  // makes at negative from the start and gives 0.
  for (std::int32_t at = tailSize - nearest; at >= 0; --at) {
    const std::uint8_t* page = &tail[static_cast<std::size_t>(at)];
    // A page cut off before the end of its granule position gives none.
    if (at + 14 > tailSize || std::memcmp(page, "OggS", 4) != 0) continue;
    // A page cut off before its serial number is taken as the stream's own.
    if (at + serialEnd > tailSize || littleEndian32(page + 14) == serial)
      return static_cast<std::int64_t>(littleEndian64(page + 6));
  }
  return 0;
}
