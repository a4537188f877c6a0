/*
 * Tests the Ogg page layer: the checksum, reading packets across pages, splitting packets into
 * pages and finding the last granule position. Input streams are assembled in memory, partly with
 * page flags and sizes worked out here rather than by the code under test, then written to a
 * temporary folder and opened again as files. The reader tests first load a page with readOggPage
 * and hand it to OggPacketReader, which carries on from there. The writer test goes the other way:
 * it parses what paginatePackets returns with the fixture and compares the joined packets with the
 * input.
 */
#include "formats/ogg/oggpages.h"

#include <gtest/gtest.h>

#include "encodedfiles.h"
#include "oggfixtures.h"

namespace {

// The bytes depend on both position and seed, so a misplaced or swapped piece shows up in a
// comparison. With seed 1 the first two bytes are 17 >> 3 = 2 and 148 >> 3 = 18; with seed 2 the
// first is 34 >> 3 = 4.
Bytes patterned(std::size_t size, unsigned seed) {
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<unsigned char>((i * 131 + seed * 17) >> 3);
  return out;
}

// Packets of the given sizes laid out by the fixture over pages of at most segmentsPerPage entries.
Bytes streamOf(const std::vector<Bytes>& packets, std::size_t segmentsPerPage, std::uint32_t serial = 7) {
  // The lacing of all packets is joined into one list before it is cut into pages, so a page
  // border can fall inside a packet as well as between two.
  std::vector<unsigned char> lacing;
  Bytes data;
  for (const Bytes& packet : packets) {
    const auto packetLacing = oggfixture::lacingOf(packet.size());
    lacing.insert(lacing.end(), packetLacing.begin(), packetLacing.end());
    data.insert(data.end(), packet.begin(), packet.end());
  }
  Bytes out;
  std::size_t dataPos = 0;
  std::uint32_t sequence = 0;
  for (std::size_t first = 0; first < lacing.size(); first += segmentsPerPage) {
    const std::size_t count = std::min(segmentsPerPage, lacing.size() - first);
    std::vector<unsigned char> part(lacing.begin() + static_cast<long>(first), lacing.begin() + static_cast<long>(first + count));
    std::size_t size = 0;
    // A page's lacing values add up to the size of its body, which is how far dataPos has to move
    // on.
    for (const unsigned char value : part) size += value;
    // A value of 255 at the end of the previous page means that its packet is still open, so this
    // page gets flag 1. Otherwise the first page gets flag 2 and later ones 0; no page is marked
    // as the last.
    const bool continued = first > 0 && lacing[first - 1] == 255;
    const Bytes p = oggfixture::page(continued ? 1 : (first == 0 ? 2 : 0), 0, serial, sequence++, part,
                                     Bytes(data.begin() + static_cast<long>(dataPos), data.begin() + static_cast<long>(dataPos + size)));
    out.insert(out.end(), p.begin(), p.end());
    dataPos += size;
  }
  return out;
}

void expectRealPageChecksums(const std::string& path) {
  const auto pages = oggfixture::pagesOf(readBytes(path));
  ASSERT_GE(pages.size(), 3u);
  for (const auto& p : pages) {
    // The stored checksum sits in bytes 22 to 25 and counts as zero in its own calculation. The
    // sum therefore runs over the 22 bytes before it, four zeros and the rest from byte 26, each
    // call continuing from the previous result.
    const std::uint32_t header = oggChecksum(p.bytes.data(), 22);
    const std::uint8_t zeros[4] = {};
    const std::uint32_t crc = oggChecksum(p.bytes.data() + 26, p.bytes.size() - 26, oggChecksum(zeros, 4, header));
    EXPECT_EQ(crc, oggfixture::littleEndian(p.bytes, 22, 4)) << p.sequence;
  }
}

}  // namespace

TEST(OggPages, ChecksumMatchesTheBitwiseDefinitionAndRealPages) {
  // Size 0 covers the empty input.
  for (const std::size_t size : {0u, 1u, 27u, 4096u}) {
    const Bytes data = patterned(size, 5);
    EXPECT_EQ(oggChecksum(data.data(), data.size()), oggfixture::bitwiseCrc(data)) << size;
  }
  // Every page libvorbis wrote carries the checksum computed over it with the field zeroed.
  const std::string real = encodedFile("oggenc-untagged.ogg");
  // The comparison with the bitwise sum has already run at this point, so a missing encoder only
  // drops the real pages.
  if (real.empty()) GTEST_SKIP() << "oggenc is not installed";
  expectRealPageChecksums(real);
}

TEST(OggPagesPeerCorpus, ChecksumMatchesRealPages) { expectRealPageChecksums(PEER_FILE("empty.ogg")); }

TEST(OggPages, PacketReaderFollowsPacketsAcrossPages) {
  const std::vector<Bytes> packets = {patterned(30, 1), patterned(255, 2), patterned(0, 3),
                                      patterned(1000, 4), patterned(510, 5), patterned(3, 6)};
  // The six packets take 1 + 2 + 1 + 4 + 3 + 1 = 12 lacing entries, which gives 12, 6, 4 or 1
  // pages. Packets of 255 and 510 bytes need a closing entry of 0, and that entry can land alone
  // on the next page.
  for (const std::size_t perPage : {1u, 2u, 3u, 255u}) {
    TempFolder folder;
    writeBytes(folder.file("s.ogg"), streamOf(packets, perPage));
    InputFile file(folder.file("s.ogg"));
    OggPage first;
    ASSERT_TRUE(readOggPage(file, 0, first));
    OggPacketReader reader(file, first);
    for (std::size_t i = 0; i < packets.size(); ++i) {
      // A new reader already stands at the first packet, so nextPacket is called from the second
      // one on.
      if (i > 0) {
        ASSERT_TRUE(reader.nextPacket()) << perPage << " packet " << i;
      }
      ByteBuffer got;
      if (i == 3) {
        // Reading part, skipping part, reading the rest.
        std::uint8_t head[10];
        ASSERT_EQ(reader.read(head, 10), 10);
        ASSERT_EQ(reader.skip(600), 600);
        got.assign(head, head + 10);
        // The skipped bytes are not delivered, so the 600 after the head are filled in from the
        // original. readRest appends the remaining 390 behind these 610, and the comparison below
        // then covers the full 1000.
        got.resize(610);
        std::copy_n(packets[3].begin() + 10, 600, got.begin() + 10);
      }
      EXPECT_TRUE(reader.readRest(got));
      EXPECT_EQ(got, packets[i]) << perPage << " packet " << i;
    }
    // The last packet closes its page, and nextPacket still reports success there. That nothing
    // follows shows only when the packet is read.
    ASSERT_TRUE(reader.nextPacket());
    ByteBuffer none;
    EXPECT_FALSE(reader.readRest(none));  // no page behind the last one
    EXPECT_TRUE(none.empty());
  }
}

TEST(OggPages, PacketReaderStopsAtTheEndOfTheFileAndAtForeignPages) {
  TempFolder folder;
  const std::vector<Bytes> packets = {patterned(1000, 1), patterned(40, 2)};
  // The lacing is 255, 255, 255, 235 and 40, so the first page holds 510 bytes of the first packet
  // and takes 27 + 2 + 510 = 539 bytes in the file. A cut at 600 leaves 61 bytes of the second
  // page.
  Bytes stream = streamOf(packets, 2);
  // Cut inside the first packet's second page.
  writeBytes(folder.file("cut.ogg"), Bytes(stream.begin(), stream.begin() + 600));
  {
    InputFile file(folder.file("cut.ogg"));
    OggPage first;
    ASSERT_TRUE(readOggPage(file, 0, first));
    OggPacketReader reader(file, first);
    ByteBuffer got;
    EXPECT_FALSE(reader.readRest(got));
    EXPECT_LT(got.size(), 1000u);
    // After the failed read the reader stays at its end: a skip moves nothing and there is no next
    // packet.
    EXPECT_EQ(reader.skip(1 << 30), 0);
    EXPECT_FALSE(reader.nextPacket());
  }
  // The packet goes on, but the next page belongs to another stream.
  Bytes foreign = streamOf(packets, 2, 7);
  const auto pages = oggfixture::pagesOf(foreign);
  Bytes mixed = pages[0].bytes;
  const Bytes other = streamOf(packets, 2, 8);
  const auto otherPages = oggfixture::pagesOf(other);
  // The foreign page has the fitting sequence number and the continued flag, so the serial number,
  // 8 instead of 7, is what tells it apart.
  mixed.insert(mixed.end(), otherPages[1].bytes.begin(), otherPages[1].bytes.end());
  writeBytes(folder.file("mixed.ogg"), mixed);
  InputFile file(folder.file("mixed.ogg"));
  OggPage first;
  ASSERT_TRUE(readOggPage(file, 0, first));
  OggPacketReader reader(file, first);
  ByteBuffer got;
  EXPECT_FALSE(reader.readRest(got));
  // The two full entries of the first page, 2 * 255 bytes, stay in the buffer although the read
  // fails.
  EXPECT_EQ(got.size(), 510u);
}

TEST(OggPages, PaginatedPacketsReadBackWithSoundPages) {
  // These packets need 393 + 3 + 12 = 408 lacing entries. A page holds at most 255, so at least
  // two pages must come out.
  const std::vector<ByteBuffer> packets = {patterned(100000, 1), patterned(510, 2), patterned(3000, 3)};
  const auto pages = paginatePackets(packets, 0xABCDEF01, 5, OggLastPage);
  Bytes file;
  for (const auto& p : pages) file.insert(file.end(), p.begin(), p.end());
  const auto parsed = oggfixture::pagesOf(file);
  ASSERT_EQ(parsed.size(), pages.size());
  ASSERT_GE(parsed.size(), 2u);
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const auto& p = parsed[i];
    EXPECT_TRUE(p.checksumOk) << i;
    EXPECT_EQ(p.serial, 0xABCDEF01u);
    EXPECT_EQ(p.sequence, 5 + i);
    EXPECT_LE(p.lacing.size(), 255u);
    const bool continued = i > 0 && parsed[i - 1].lacing.back() == 255;
    // Bit 1 marks a page that goes on with an open packet and bit 4 the last page, as asked for
    // with OggLastPage. Bit 2, the start of a stream, must not appear.
    EXPECT_EQ(p.flags, (continued ? 1 : 0) | (i + 1 == parsed.size() ? 4 : 0)) << i;
    const bool ends = std::any_of(p.lacing.begin(), p.lacing.end(), [](unsigned char v) { return v < 255; });
    // A page on which no packet ends has no granule position and carries -1; here the others carry
    // 0.
    EXPECT_EQ(p.granule, ends ? 0 : -1) << i;
  }
  EXPECT_LT(parsed.back().lacing.back(), 255);
  const auto joined = oggfixture::packetsOf(parsed);
  ASSERT_EQ(joined.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(joined[i], packets[i]);  // 510 bytes end with an empty entry
}

TEST(OggPages, LastGranuleSkipsPagesCutOffBeforeTheirGranulePosition) {
  TempFolder folder;
  const Bytes whole = oggfixture::page(4, 1234, 7, 3, {5}, patterned(5, 1));
  // Six bytes of a page header: the capture pattern, the version and the flags. The granule
  // position would follow in bytes 6 to 13 and the serial number in bytes 14 to 17.
  const Bytes cutPageStart = {'O', 'g', 'g', 'S', 0, 4};
  struct Case {
    const char* name;
    Bytes tail;
    std::int64_t granule;
  };
  // With 12 bytes the granule position lacks its last two, so the whole page before it counts.
  // With 16 bytes it is complete and reads as 99, and it is taken although only half of the serial
  // number is there to compare with 7.
  const Case cases[] = {
      {"nothing after the page", {}, 1234},
      {"cut inside the granule position", [&] { Bytes b = cutPageStart; b.resize(12, 0x77); return b; }(), 1234},
      {"cut inside the serial number", [&] { Bytes b = cutPageStart; b.resize(16, 0); b[6] = 99; return b; }(), 99},
  };
  for (const Case& c : cases) {
    Bytes bytes = whole;
    bytes.insert(bytes.end(), c.tail.begin(), c.tail.end());
    writeBytes(folder.file("tail.ogg"), bytes);
    InputFile file(folder.file("tail.ogg"));
    EXPECT_EQ(lastPageGranule(file, 7, 4096, 10), c.granule) << c.name;
  }
}
