/*
 * Builds the bytes of a save's journal record and reads them back. A save begins with one start
 * entry, for a change in place or for a rewrite, which carries the header; later entries are bare
 * and are appended behind it. Decoding walks the entries in order, checks each length and CRC, and
 * lets a FieldReader take the payload apart in the order the builders wrote it. A field added to a
 * builder therefore needs the same change in readEntry.
 */
#include "platform/journalrecord.h"

#include <cstring>

#include "platform/crc32.h"

namespace {

// An array of single characters without a closing zero, so sizeof gives exactly the 8 bytes
// written.
constexpr char magic[8] = {'V', 'E', 'L', 'M', 'J', 'R', 'N', 'L'};
constexpr std::uint32_t version = 1;
constexpr std::size_t headerSize = sizeof magic + 4;
constexpr std::size_t entryHeaderSize = 8;  // payload length, CRC-32 of the payload

// The first byte of every payload. The values are stored in records, so changing one makes
// existing records unreadable.
enum EntryKind : std::uint8_t { inPlaceEntry = 'I', regionEntry = 'B', rewriteEntry = 'R', copyOverEntry = 'C' };

void appendText(ByteBuffer& out, const std::string& text) {
  appendLittleEndian(out, text.size(), 4);
  out.insert(out.end(), text.begin(), text.end());
}

// Five fields of 8 bytes, 40 in all, whatever the width of the system's own types;
// FieldReader::identity() reads them in the same order.
void appendIdentity(ByteBuffer& out, const FileIdentity& file) {
  appendLittleEndian(out, file.device, 8);
  appendLittleEndian(out, file.inode, 8);
  appendLittleEndian(out, static_cast<std::uint64_t>(file.size), 8);
  appendLittleEndian(out, static_cast<std::uint64_t>(file.changed.tv_sec), 8);
  appendLittleEndian(out, static_cast<std::uint64_t>(file.changed.tv_nsec), 8);
}

// The CRC covers the payload with its kind byte, not the length before it. A payload of 9 bytes
// gives an entry of 17.
ByteBuffer entry(const ByteBuffer& payload) {
  ByteBuffer out;
  appendLittleEndian(out, payload.size(), 4);
  appendLittleEndian(out, crc32(payload), 4);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

// Only the two start entries pass through here, as the header may stand only once, at the front of
// the record.
ByteBuffer withHeader(const ByteBuffer& firstEntry) {
  ByteBuffer out(magic, magic + sizeof magic);
  appendLittleEndian(out, version, 4);
  out.insert(out.end(), firstEntry.begin(), firstEntry.end());
  return out;
}

// Reads the fields of one entry's payload; any read past its end spoils the whole entry.
class FieldReader {
public:
  explicit FieldReader(ByteSpan payload) : rest_(payload) {}
  // Bytes left over spoil an entry just as missing ones do.
  bool whole() const { return whole_ && rest_.empty(); }
  std::uint64_t number(int byteCount) {
    const ByteSpan field = take(static_cast<std::size_t>(byteCount));
    // A field that is cut reads as 0; callers need no check of their own as long as they ask
    // whole() at the end.
    return field.empty() ? 0 : littleEndian(field.data(), byteCount);
  }
  std::int64_t signedNumber() { return static_cast<std::int64_t>(number(8)); }
  // The length is taken first, then that many bytes. The span points into the payload, so what
  // must outlast it has to be copied.
  ByteSpan bytes() { return take(static_cast<std::size_t>(number(4))); }
  std::string text() { return std::string(textOf(bytes())); }
  FileIdentity identity() {
    FileIdentity file;
    file.device = static_cast<dev_t>(number(8));
    file.inode = static_cast<ino_t>(number(8));
    file.size = static_cast<off_t>(signedNumber());
    file.changed.tv_sec = static_cast<time_t>(signedNumber());
    file.changed.tv_nsec = static_cast<long>(signedNumber());
    return file;
  }

private:
  ByteSpan take(std::size_t count) {
    if (count > rest_.size()) {
      whole_ = false;
      // Dropping the rest keeps later fields from being read out of step, and whole_ never becomes
      // true again.
      rest_ = {};
      return {};
    }
    const ByteSpan field = rest_.first(count);
    rest_ = rest_.subspan(count);
    return field;
  }

  ByteSpan rest_;
  bool whole_ = true;
};

// Takes in one entry of the record; false when it does not belong there or is not whole.
bool readEntry(JournalRecord& record, bool first, ByteSpan payload) {
  if (payload.empty()) return false;
  FieldReader fields(payload.subspan(1));
  switch (payload[0]) {
    case inPlaceEntry:
    case rewriteEntry:
      // A start entry further on would overwrite the file and kind that the entries before it
      // belong to.
      if (!first) return false;
      record.kind = payload[0] == inPlaceEntry ? JournalRecord::Kind::inPlace : JournalRecord::Kind::rewrite;
      record.file = fields.identity();
      record.path = fields.text();
      if (record.kind == JournalRecord::Kind::inPlace) record.oldSize = fields.signedNumber();
      else record.temporaryPath = fields.text();
      // An empty path is refused because decode() takes it as the sign that no start entry was
      // read.
      return fields.whole() && !record.path.empty();
    case regionEntry: {
      if (first || record.kind != JournalRecord::Kind::inPlace) return false;
      RecordedRegion region;
      region.position = fields.signedNumber();
      region.reach = fields.signedNumber();
      const ByteSpan old = fields.bytes();
      region.oldBytes.assign(old.begin(), old.end());
      // Checked before the region is added, so a bad entry leaves no half-read region in the
      // record.
      if (!fields.whole() || region.position < 0) return false;
      record.regions.push_back(std::move(region));
      return true;
    }
    case copyOverEntry:
      // The mark is accepted once, and only for a rewrite; a recorded size of 0 counts as set too.
      if (first || record.kind != JournalRecord::Kind::rewrite || record.copyOverSize) return false;
      record.copyOverSize = fields.signedNumber();
      return fields.whole();
    default: return false;
  }
}

}  // namespace

namespace journalrecord {

ByteBuffer inPlaceStart(const FileIdentity& file, const std::string& path, std::int64_t oldSize) {
  ByteBuffer payload{inPlaceEntry};
  appendIdentity(payload, file);
  appendText(payload, path);
  appendLittleEndian(payload, static_cast<std::uint64_t>(oldSize), 8);
  return withHeader(entry(payload));
}

// With 3 old bytes the payload is 1 + 8 + 8 + 4 + 3 = 24 bytes and the entry 32.
ByteBuffer region(std::int64_t position, std::int64_t reach, ByteSpan oldBytes) {
  ByteBuffer payload{regionEntry};
  appendLittleEndian(payload, static_cast<std::uint64_t>(position), 8);
  appendLittleEndian(payload, static_cast<std::uint64_t>(reach), 8);
  appendLittleEndian(payload, oldBytes.size(), 4);
  payload.insert(payload.end(), oldBytes.begin(), oldBytes.end());
  return entry(payload);
}

ByteBuffer rewriteStart(const FileIdentity& file, const std::string& path, const std::string& temporaryPath) {
  ByteBuffer payload{rewriteEntry};
  appendIdentity(payload, file);
  appendText(payload, path);
  appendText(payload, temporaryPath);
  return withHeader(entry(payload));
}

ByteBuffer copyOverBegun(std::int64_t temporarySize) {
  ByteBuffer payload{copyOverEntry};
  appendLittleEndian(payload, static_cast<std::uint64_t>(temporarySize), 8);
  return entry(payload);
}

std::optional<JournalRecord> decode(ByteSpan bytes, RecordProblem& problem) {
  problem = RecordProblem::none;
  if (bytes.empty()) {
    problem = RecordProblem::cut;
    return std::nullopt;
  }
  if (bytes.size() < headerSize) {
    // Compares only the bytes there are: a file of 5 bytes that match the start of magic is cut,
    // one that differs is damaged.
    problem = std::memcmp(bytes.data(), magic, std::min(bytes.size(), sizeof magic)) == 0 ? RecordProblem::cut
                                                                                            : RecordProblem::damaged;
    return std::nullopt;
  }
  if (std::memcmp(bytes.data(), magic, sizeof magic) != 0) {
    problem = RecordProblem::damaged;
    return std::nullopt;
  }
  // Tested before any entry is read, so a record with another version number is not reported as
  // damaged.
  if (littleEndian32(bytes.data() + sizeof magic) != version) {
    problem = RecordProblem::otherVersion;
    return std::nullopt;
  }
  JournalRecord record;
  ByteSpan rest = bytes.subspan(headerSize);
  for (bool first = true; !rest.empty(); first = false) {
    const bool headerWhole = rest.size() >= entryHeaderSize;
    const std::uint64_t length = headerWhole ? littleEndian32(rest.data()) : 0;
    // The size of the entry header is subtracted only once that header is known to be there, so
    // the unsigned difference can not wrap.
    if (!headerWhole || length > rest.size() - entryHeaderSize) {
      problem = RecordProblem::cut;
    } else {
      const ByteSpan payload = rest.subspan(entryHeaderSize, static_cast<std::size_t>(length));
      if (crc32(payload) != littleEndian32(rest.data() + 4) || !readEntry(record, first, payload))
        problem = RecordProblem::damaged;
    }
    if (problem != RecordProblem::none) {
      // Without a valid first entry nothing tells which file is meant, so the problem goes to the
      // caller. Behind it, the entries already read are returned and no problem is reported, only
      // cutShort.
      if (first) return std::nullopt;
      // Each entry is flushed before the change it tells of: one that is not whole was never acted on.
      record.cutShort = true;
      problem = RecordProblem::none;
      return record;
    }
    // Moves on by at least the 8 bytes of the entry header, so the loop ends.
    rest = rest.subspan(entryHeaderSize + static_cast<std::size_t>(length));
  }
  if (record.path.empty()) problem = RecordProblem::cut;  // the header alone
  return record.path.empty() ? std::nullopt : std::optional<JournalRecord>(std::move(record));
}

}  // namespace journalrecord
