// Small Ogg Vorbis files built in code, and an independent reader of pages and packets to check
// what the program wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "testfiles.h"

namespace oggfixture {

// The Ogg CRC bit by bit, unlike the table-driven one of the program; with page, over a whole page
// with its checksum field taken as zero.
inline std::uint32_t bitwiseCrc(const Bytes& data, bool page = false) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Bytes 22 to 25 are the page's checksum field. Reading them as zero lets a finished page be
    // checked as it stands, since its checksum was computed before the field was filled.
    crc ^= std::uint32_t{page && i >= 22 && i < 26 ? 0u : data[i]} << 24;
    // Each step shifts the top bit out and folds the polynomial in when that bit was set. The
    // register starts at zero and nothing is inverted at the end.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The body must be exactly as long as the sum of the lacing values, and there can be at most 255
// of those, because their count is stored in one byte.
inline Bytes page(unsigned char flags, long long granule, std::uint32_t serial, std::uint32_t sequence,
                  const std::vector<unsigned char>& lacing, const Bytes& body) {
  Bytes out = toBytes("OggS");
  out.push_back(0);
  out.push_back(flags);
  // A granule of -1 becomes eight 0xFF bytes, the Ogg mark for a page on which no packet ends.
  appendLittleEndian(out, static_cast<unsigned long long>(granule), 8);
  appendLittleEndian(out, serial, 4);
  appendLittleEndian(out, sequence, 4);
  appendLittleEndian(out, 0, 4);
  out.push_back(static_cast<unsigned char>(lacing.size()));
  out.insert(out.end(), lacing.begin(), lacing.end());
  out.insert(out.end(), body.begin(), body.end());
  // The checksum field still holds zeros here, so the plain CRC is the right one. It can be
  // patched in only afterwards, low byte first.
  const std::uint32_t crc = bitwiseCrc(out);
  for (int i = 0; i < 4; ++i) out[22 + i] = static_cast<unsigned char>(crc >> (8 * i));
  return out;
}

// A value below 255 ends a packet, so 700 bytes give 255, 255, 190. A size that divides evenly
// still needs a closing 0: 510 gives 255, 255, 0, and an empty packet gives a single 0.
inline std::vector<unsigned char> lacingOf(std::size_t packetSize) {
  std::vector<unsigned char> lacing(packetSize / 255, 255);
  lacing.push_back(static_cast<unsigned char>(packetSize % 255));
  return lacing;
}

inline Bytes identification(unsigned channels = 2, std::uint32_t sampleRate = 44100, std::int32_t nominal = 128000) {
  Bytes out{1};
  appendText(out, "vorbis");
  appendLittleEndian(out, 0, 4);
  out.push_back(static_cast<unsigned char>(channels));
  appendLittleEndian(out, sampleRate, 4);
  appendLittleEndian(out, 0, 4);
  appendLittleEndian(out, static_cast<std::uint32_t>(nominal), 4);
  appendLittleEndian(out, 0, 4);
  out.push_back(0xB8);
  out.push_back(1);
  return out;
}

// A comment header; count overrides the number of comments stored, tail follows the last comment.
inline Bytes commentHeader(const std::string& vendor, const std::vector<std::string>& comments,
                           const Bytes& tail = {1}, long long count = -1) {
  Bytes out{3};
  appendText(out, "vorbis");
  appendLittleEndian(out, vendor.size(), 4);
  appendText(out, vendor);
  // Only the stored number changes with count, not the comments written, so a header can claim
  // more or fewer comments than it holds. A negative count stands for the true number.
  appendLittleEndian(out, count < 0 ? comments.size() : static_cast<unsigned long long>(count), 4);
  for (const std::string& comment : comments) {
    appendLittleEndian(out, comment.size(), 4);
    appendText(out, comment);
  }
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

inline Bytes setupHeader(std::size_t size = 700) {
  Bytes out{5};
  appendText(out, "vorbis");
  // The filler depends on the position alone, so a test can tell whether the bytes were moved or
  // altered. A size below 7 still yields the 7 bytes of type and name.
  for (std::size_t i = out.size(); i < size; ++i) out.push_back(static_cast<unsigned char>(i * 7 + 3));
  return out;
}

struct StreamLayout {
  Bytes identification = oggfixture::identification();
  Bytes comment = commentHeader("fixture vendor", {});
  Bytes setup = setupHeader();
  // Must be from 1 to 255: zero would keep the header loop in vorbisFile from advancing.
  std::size_t segmentsPerHeaderPage = 255;  // fewer makes the header span pages
  int audioPages = 3;
  // At most 65024, since each audio packet has to fit the 255 lacing values of one page.
  std::size_t audioPageSize = 600;
  long long samplesPerPage = 44100;
  std::uint32_t serial = 0x1234ABCD;
  Bytes prefix;  // an ID3v2 tag, say
};

// Identification page, comment and setup headers over as many pages as needed (the setup ending its
// page), then audio pages of one packet each, the last one marked as the end of the stream.
inline Bytes vorbisFile(const StreamLayout& layout) {
  Bytes out = layout.prefix;
  std::uint32_t sequence = 0;
  auto add = [&](const Bytes& bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); };
  add(page(2, 0, layout.serial, sequence++, lacingOf(layout.identification.size()), layout.identification));
  std::vector<unsigned char> lacing = lacingOf(layout.comment.size());
  const std::vector<unsigned char> setupLacing = lacingOf(layout.setup.size());
  // Both headers share one lacing list and one run of data, so a page break may fall inside either
  // packet. With the default headers the list is 30, 255, 255, 190; two segments per page give
  // pages of 285 and 445 bytes.
  lacing.insert(lacing.end(), setupLacing.begin(), setupLacing.end());
  Bytes data = layout.comment;
  data.insert(data.end(), layout.setup.begin(), layout.setup.end());
  std::size_t dataPos = 0;
  for (std::size_t first = 0; first < lacing.size(); first += layout.segmentsPerHeaderPage) {
    const std::size_t count = std::min(layout.segmentsPerHeaderPage, lacing.size() - first);
    std::vector<unsigned char> pageLacing(lacing.begin() + static_cast<long>(first),
                                          lacing.begin() + static_cast<long>(first + count));
    std::size_t size = 0;
    for (const unsigned char value : pageLacing) size += value;
    // A page continues a packet when the last lacing value before it was 255, as that packet had
    // not ended yet.
    const bool continued = first > 0 && lacing[first - 1] == 255;
    // With one segment per page, the default setup header leaves pages holding just a 255; no
    // packet ends there, so their granule is -1.
    const bool ends = std::any_of(pageLacing.begin(), pageLacing.end(), [](unsigned char v) { return v < 255; });
    add(page(continued ? 1 : 0, ends ? 0 : -1, layout.serial, sequence++, pageLacing,
             Bytes(data.begin() + static_cast<long>(dataPos), data.begin() + static_cast<long>(dataPos + size))));
    dataPos += size;
  }
  // Counting from 1 makes each granule the position at the end of its page: 44100, 88200 and
  // 132300 by default. With no audio pages, no page carries the end flag.
  for (int i = 1; i <= layout.audioPages; ++i) {
    Bytes audio(layout.audioPageSize);
    for (std::size_t j = 0; j < audio.size(); ++j) audio[j] = static_cast<unsigned char>(j * 31 + i);
    add(page(i == layout.audioPages ? 4 : 0, layout.samplesPerPage * i, layout.serial, sequence++,
             lacingOf(audio.size()), audio));
  }
  return out;
}

struct ParsedPage {
  std::size_t position = 0;
  unsigned char flags = 0;
  long long granule = 0;
  std::uint32_t serial = 0;
  std::uint32_t sequence = 0;
  bool checksumOk = false;
  std::vector<unsigned char> lacing;
  Bytes bytes;  // the whole page
};

// Holds at most four bytes, and the caller must make sure that they lie within the data.
inline std::uint32_t littleEndian(const Bytes& data, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | data[at + static_cast<std::size_t>(i)];
  return value;
}

// The pages from position on; stops at the first place that holds no whole page.
inline std::vector<ParsedPage> pagesOf(const Bytes& file, std::size_t position = 0) {
  std::vector<ParsedPage> pages;
  while (position + 27 <= file.size() && std::equal(file.begin() + static_cast<long>(position),
                                                     file.begin() + static_cast<long>(position) + 4, "OggS")) {
    ParsedPage p;
    p.position = position;
    p.flags = file[position + 5];
    // Read in two halves because littleEndian returns 32 bits.
    p.granule = static_cast<long long>(littleEndian(file, position + 6, 4)) |
                (static_cast<long long>(littleEndian(file, position + 10, 4)) << 32);
    p.serial = littleEndian(file, position + 14, 4);
    p.sequence = littleEndian(file, position + 18, 4);
    const std::size_t segments = file[position + 26];
    // The lacing table must be wholly present before its values can be summed to get the page's
    // size.
    if (position + 27 + segments > file.size()) break;
    p.lacing.assign(file.begin() + static_cast<long>(position) + 27,
                    file.begin() + static_cast<long>(position + 27 + segments));
    std::size_t size = 27 + segments;
    for (const unsigned char value : p.lacing) size += value;
    if (position + size > file.size()) break;
    p.bytes.assign(file.begin() + static_cast<long>(position), file.begin() + static_cast<long>(position + size));
    // A wrong checksum is recorded but does not stop the walk, so a test can still look at the
    // page and those after it.
    p.checksumOk = bitwiseCrc(p.bytes, true) == littleEndian(p.bytes, 22, 4);
    pages.push_back(p);
    position += size;
  }
  return pages;
}

// The packets of the pages, joined across page boundaries.
inline std::vector<Bytes> packetsOf(const std::vector<ParsedPage>& pages) {
  std::vector<Bytes> packets;
  Bytes current;
  for (const ParsedPage& p : pages) {
    std::size_t at = 27 + p.lacing.size();
    for (const unsigned char value : p.lacing) {
      current.insert(current.end(), p.bytes.begin() + static_cast<long>(at), p.bytes.begin() + static_cast<long>(at + value));
      at += value;
      // A packet ending in 255 stays in current and goes on with the next page's first segment.
      // Serial numbers and the continued flag are not consulted, and a packet left unfinished
      // after the last page is dropped.
      if (value < 255) packets.push_back(std::move(current)), current.clear();
    }
  }
  return packets;
}

struct CommentList {
  std::string vendor;
  std::vector<std::string> comments;
  Bytes tail;
};

// Expects a whole comment header whose count and lengths fit the packet, and starts behind the
// type byte and the six letters of "vorbis".
inline CommentList commentsOf(const Bytes& packet) {
  CommentList list;
  std::size_t at = 7;
  // Each call moves the shared position past the string it read, so the calls must follow the
  // order of the packet.
  auto text = [&]() {
    const std::size_t length = littleEndian(packet, at, 4);
    std::string value(packet.begin() + static_cast<long>(at) + 4, packet.begin() + static_cast<long>(at + 4 + length));
    at += 4 + length;
    return value;
  };
  list.vendor = text();
  const std::size_t count = littleEndian(packet, at, 4);
  at += 4;
  for (std::size_t i = 0; i < count; ++i) list.comments.push_back(text());
  // Whatever follows the last comment is kept, so padding behind the framing byte can be compared
  // too.
  list.tail.assign(packet.begin() + static_cast<long>(at), packet.end());
  return list;
}

}  // namespace oggfixture
