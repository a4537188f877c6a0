// Small MP4 files built in code, and an independent walk over atoms to check what the program wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testfiles.h"

namespace mp4fixture {

inline Bytes atom(const std::string& type, const Bytes& body) {
  Bytes out;
  appendBigEndian(out, body.size() + 8, 4);
  appendText(out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

inline Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline Bytes dataAtom(std::uint32_t type, const Bytes& value) {
  Bytes body;
  appendBigEndian(body, type, 4);
  appendBigEndian(body, 0, 4);
  body.insert(body.end(), value.begin(), value.end());
  return atom("data", body);
}

inline Bytes textItem(const std::string& type, const std::string& text) { return atom(type, dataAtom(1, toBytes(text))); }

inline Bytes trackItem(unsigned track, unsigned total) {
  Bytes value;
  appendBigEndian(value, track, 4);
  appendBigEndian(value, total, 2);
  appendBigEndian(value, 0, 2);
  return atom("trkn", dataAtom(0, value));
}

inline Bytes freeAtom(std::size_t size) {
  Bytes body(size - 8, 0);
  return atom("free", body);
}

inline Bytes mvhd(int version, std::uint32_t timeScale, std::uint64_t duration) {
  Bytes body{static_cast<unsigned char>(version), 0, 0, 0};
  const int times = version == 1 ? 8 : 4;
  appendBigEndian(body, 0, times);
  appendBigEndian(body, 0, times);
  appendBigEndian(body, timeScale, 4);
  appendBigEndian(body, duration, times);
  body.resize(body.size() + 80, 0);  // rate, volume, matrix and the rest
  return atom("mvhd", body);
}

// A full box: version and flags before the fields.
inline Bytes fullAtom(const std::string& type, std::uint32_t versionAndFlags, const Bytes& fields) {
  Bytes body;
  appendBigEndian(body, versionAndFlags, 4);
  body.insert(body.end(), fields.begin(), fields.end());
  return atom(type, body);
}

inline Bytes metaHandler() {
  Bytes fields(4, 0);
  appendText(fields, "mdirappl");
  fields.resize(fields.size() + 9, 0);
  return fullAtom("hdlr", 0, fields);
}

enum class Tag { none, udtaOnly, metaOnly, ilst };

struct FileLayout {
  bool moovFirst = true;
  Tag tag = Tag::ilst;
  Bytes items = joined({textItem("\xA9nam", "Old title"), textItem("\xA9""ART", "Old artist")});
  std::size_t freeBehindIlst = 0;  // a free atom in meta right behind the ilst, of this size
  bool co64 = false;               // the chunk offsets as 64-bit numbers
  Bytes mvhd = mp4fixture::mvhd(0, 1000, 3000);
  Bytes extraTop;                  // top-level atoms at the end of the file
};

// The media data of every fixture: three chunks whose bytes name them.
inline Bytes chunk(int index) { return toBytes("chunk " + std::to_string(index) + " of the media data"); }
constexpr int chunkCount = 3;

inline Bytes ilstPart(const FileLayout& layout) {
  Bytes ilst = atom("ilst", layout.items);
  if (layout.freeBehindIlst) ilst = joined({ilst, freeAtom(layout.freeBehindIlst)});
  return ilst;
}

inline Bytes udtaPart(const FileLayout& layout) {
  switch (layout.tag) {
  case Tag::none: return {};
  case Tag::udtaOnly: return atom("udta", atom("name", toBytes("kept")));
  case Tag::metaOnly: return atom("udta", fullAtom("meta", 0, metaHandler()));
  case Tag::ilst: return atom("udta", fullAtom("meta", 0, joined({metaHandler(), ilstPart(layout)})));
  }
  return {};
}

inline Bytes moovWith(const FileLayout& layout, std::uint64_t mdatBody) {
  Bytes offsets{0, 0, 0, 0};
  appendBigEndian(offsets, chunkCount, 4);
  for (int i = 0; i < chunkCount; ++i) {
    std::uint64_t at = mdatBody;
    for (int k = 0; k < i; ++k) at += chunk(k).size();
    appendBigEndian(offsets, at, layout.co64 ? 8 : 4);
  }
  const Bytes stbl = atom("stbl", atom(layout.co64 ? "co64" : "stco", offsets));
  Bytes handler(4, 0);
  appendText(handler, "soun");
  handler.resize(handler.size() + 13, 0);
  Bytes mediaHeader;
  appendBigEndian(mediaHeader, 0, 8);      // times
  appendBigEndian(mediaHeader, 1000, 4);   // time scale
  appendBigEndian(mediaHeader, 0, 8);      // duration, language, quality
  const Bytes mdia = atom("mdia", joined({fullAtom("mdhd", 0, mediaHeader), fullAtom("hdlr", 0, handler), atom("minf", stbl)}));
  Bytes trackHeader;
  appendBigEndian(trackHeader, 0, 8);  // times
  appendBigEndian(trackHeader, 1, 4);  // track 1
  trackHeader.resize(trackHeader.size() + 68, 0);
  return atom("moov", joined({layout.mvhd, atom("trak", joined({fullAtom("tkhd", 0, trackHeader), mdia})), udtaPart(layout)}));
}

inline Bytes file(const FileLayout& layout) {
  const Bytes ftyp = atom("ftyp", toBytes("M4A \0\0\0\0M4A mp42"));
  Bytes media;
  for (int i = 0; i < chunkCount; ++i) media = joined({media, chunk(i)});
  // The moov's size does not depend on the offsets' values, so it is built once to learn it.
  const std::size_t moovSize = moovWith(layout, 0).size();
  const std::uint64_t mdatBody = ftyp.size() + (layout.moovFirst ? moovSize : 0) + 8;
  const Bytes moov = moovWith(layout, mdatBody);
  const Bytes mdat = atom("mdat", media);
  return layout.moovFirst ? joined({ftyp, moov, mdat, layout.extraTop}) : joined({ftyp, mdat, moov, layout.extraTop});
}

// An independent reading: the body of the first atom along the path of types (a "meta" skips its
// version and flags), as offset and size in the file.
struct Span {
  std::size_t offset = 0;
  std::size_t size = 0;
};

inline std::optional<Span> find(const Bytes& bytes, const std::vector<std::string>& path, Span within = {0, 0}) {
  if (within.size == 0) within.size = bytes.size();
  for (const std::string& type : path) {
    std::size_t at = within.offset;
    bool found = false;
    while (at + 8 <= within.offset + within.size) {
      const std::size_t size = (std::size_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
      if (size < 8) return std::nullopt;
      if (std::string(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8) == type) {
        const std::size_t skip = type == "meta" ? 12 : 8;
        within = {at + skip, size - skip};
        found = true;
        break;
      }
      at += size;
    }
    if (!found) return std::nullopt;
  }
  return within;
}

inline Bytes slice(const Bytes& bytes, Span span) {
  return Bytes(bytes.begin() + static_cast<long>(span.offset), bytes.begin() + static_cast<long>(span.offset + span.size));
}

// The file with the size of its top-level "moov" set to 0, which makes it run to the end of the file;
// nothing when the file has no "moov" at its top.
inline std::optional<Bytes> withMoovRunningToTheEnd(Bytes bytes) {
  for (std::size_t at = 0; at + 8 <= bytes.size();) {
    const std::size_t size = (std::size_t{bytes[at]} << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
    if (std::string(bytes.begin() + static_cast<long>(at) + 4, bytes.begin() + static_cast<long>(at) + 8) == "moov") {
      std::fill_n(bytes.begin() + static_cast<long>(at), 4, 0);
      return bytes;
    }
    if (size < 8) break;
    at += size;
  }
  return std::nullopt;
}

// The chunk offsets of the first track, read from its stco or co64.
inline std::vector<std::uint64_t> chunkOffsets(const Bytes& bytes) {
  std::vector<std::uint64_t> offsets;
  for (const char* table : {"stco", "co64"}) {
    const auto body = find(bytes, {"moov", "trak", "mdia", "minf", "stbl", table});
    if (!body) continue;
    const int width = std::string(table) == "stco" ? 4 : 8;
    for (std::size_t i = body->offset + 8; i + width <= body->offset + body->size; i += width) {
      std::uint64_t value = 0;
      for (int k = 0; k < width; ++k) value = (value << 8) | bytes[i + k];
      offsets.push_back(value);
    }
  }
  return offsets;
}

}  // namespace mp4fixture
