#include "formats/ape/apetag.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>

#include "formats/ape/apepictures.h"
#include "platform/byteorder.h"
#include "platform/failurereason.h"
#include "platform/files.h"
#include "platform/text.h"
#include "formats/common/audiotag.h"

namespace {

// Matching order on reading and item order on writing.
constexpr std::array<const char*, 8> keyTable = {"Title", "Artist", "Album",   "Track",
                                                 "Year",  "Genre",  "Comment", "Copyright"};
constexpr std::size_t trackPosition = 3;

constexpr std::int32_t footerSize = 32;
constexpr std::int32_t headerSize = 32;
constexpr std::int32_t id3v1Size = 128;
constexpr std::uint32_t writtenVersion = 1000;
constexpr std::uint32_t headerPresentFlag = 0x80000000u;
// Values are cut to this many bytes on reading.
constexpr std::uint32_t valueLimit = 250;

// The working record of one read, write or strip.
struct APETagInfo {
  std::array<unsigned char, footerSize> footer{};
  std::uint8_t id3v1Shift = 0;
  std::int64_t fileSize = 0;
  std::array<std::string, keyTable.size()> values;

  bool hasSignature() const { return std::memcmp(footer.data(), "APETAGEX", 8) == 0; }
  std::uint32_t version() const { return littleEndian32(&footer[8]); }
  std::uint32_t tagSize() const { return littleEndian32(&footer[12]); }
  std::uint32_t itemCount() const { return littleEndian32(&footer[16]); }
  std::uint32_t flags() const { return littleEndian32(&footer[20]); }
  std::int64_t footerPosition() const { return std::int64_t{fileSize} - id3v1Shift - footerSize; }
  std::int64_t firstItemPosition() const { return std::int64_t{fileSize} - id3v1Shift - tagSize(); }
  // Bytes at the end of the file that belong to the APE tag, its header and an ID3v1 tag.
  std::int64_t strippedLength() const {
    std::int64_t length = 0;
    if (hasSignature()) length = std::int64_t{tagSize()} + ((flags() & headerPresentFlag) ? headerSize : 0);
    return length + id3v1Shift;
  }
};

bool readFooter(InputFile& file, APETagInfo& info) {
  if (!file.isOpen()) return false;
  info.fileSize = file.size();
  char id3v1[3];
  if (!file.readAt(info.fileSize - id3v1Size, id3v1, 3) ||
      !file.readAt(info.fileSize - footerSize, info.footer.data(), footerSize))
    return false;
  // A footer at the very end is taken first: "TAG" 128 bytes before it may be bytes of the tag's own
  // items, and taking them for an ID3v1 tag would cut the tag apart on the next save or removal.
  if (info.hasSignature() || std::memcmp(id3v1, "TAG", 3) != 0) return true;
  info.id3v1Shift = id3v1Size;
  return file.readAt(info.fileSize - info.id3v1Shift - footerSize, info.footer.data(), footerSize);
}

// The file is closed again before it is changed.
bool readFooterOf(const std::string& fileName, APETagInfo& info) {
  InputFile file(fileName);
  return readFooter(file, info);
}

struct ApeItem {
  std::int64_t start;          // the value size field
  std::int64_t valuePosition;  // behind the key's zero byte
  std::uint32_t valueSize;
  std::string key;    // trimmed
  std::string value;  // the first bytes of the value, trimmed
};

// The end of a file held in memory, read like the file itself.
class HeldFileEnd {
public:
  HeldFileEnd(const std::string& bytes, std::int64_t start) : bytes_(bytes), start_(start) {}
  std::int64_t size() const { return start_ + static_cast<std::int64_t>(bytes_.size()); }
  bool readAt(std::int64_t position, void* buffer, std::int32_t count) const {
    if (position < start_ || count < 0 || position + count > size()) return false;
    std::memcpy(buffer, bytes_.data() + (position - start_), static_cast<std::size_t>(count));
    return true;
  }

private:
  const std::string& bytes_;
  std::int64_t start_;
};

// Reads up to and including the zero byte that ends a key; false when the file ends first.
template <class Source>
bool readKey(Source& file, std::int64_t position, std::string& key, std::int64_t& end) {
  key.clear();
  char chunk[64];
  for (;;) {
    const auto count = static_cast<std::int32_t>(std::min<std::int64_t>(sizeof chunk, file.size() - position));
    if (count <= 0 || !file.readAt(position, chunk, count)) return false;
    if (const char* zero = static_cast<const char*>(std::memchr(chunk, 0, static_cast<std::size_t>(count)))) {
      key.append(chunk, static_cast<std::size_t>(zero - chunk));
      end = position + (zero - chunk) + 1;
      return true;
    }
    key.append(chunk, static_cast<std::size_t>(count));
    position += count;
  }
}

// Bytes read beyond the limit: enough to tell whether a UTF-8 character of up to four bytes spans it.
constexpr std::uint32_t valueLookahead = 3;

// The first bytes of a value longer than the limit: a value that is UTF-8 up to the limit and across
// it loses the character the limit would split; any other (8-bit text) keeps exactly the limit's bytes.
std::string cutValue(const std::string& head) {
  if (head.size() <= valueLimit) return head;
  if (utf8PrefixToAnsi(head).size() >= valueLimit) return cutText(head, valueLimit);
  return head.substr(0, valueLimit);
}

// Walks the items in file order; a read error ends the walk, the items seen until then stay seen.
// The position behind the last item when every item the footer counts was read; nothing otherwise.
template <class Source>
std::optional<std::int64_t> walkItems(Source& file, const APETagInfo& info,
                                      const std::function<void(const ApeItem&)>& visit) {
  std::int64_t position = info.firstItemPosition();
  for (std::uint32_t i = 0; i < info.itemCount(); ++i) {
    if (position < 0) return std::nullopt;
    ApeItem item;
    item.start = position;
    unsigned char sizes[8];
    if (!file.readAt(item.start, sizes, 8)) return std::nullopt;
    item.valueSize = littleEndian32(sizes);
    std::string rawKey;
    if (!readKey(file, item.start + 8, rawKey, item.valuePosition)) return std::nullopt;
    // The bytes behind the limit tell whether the cut splits a UTF-8 character; the first of them
    // must be there, the others only when the file holds them.
    const std::int64_t inFile = file.size() - item.valuePosition;
    if (inFile < std::min(item.valueSize, valueLimit + 1)) return std::nullopt;
    std::string head(static_cast<std::size_t>(
                         std::min<std::int64_t>({item.valueSize, valueLimit + valueLookahead, inFile})),
                     '\0');
    if (!file.readAt(item.valuePosition, head.data(), static_cast<std::int32_t>(head.size()))) return std::nullopt;
    item.key = trimText(rawKey);
    item.value = trimText(cutValue(head));
    visit(item);
    position = item.valuePosition + item.valueSize;
  }
  return position;
}

// Position of a key in the key table, letters compared without case; -1 when it is not there.
int keyTablePosition(const std::string& key) {
  for (std::size_t i = 0; i < keyTable.size(); ++i)
    if (equalsIgnoringAsciiCase(key, keyTable[i])) return static_cast<int>(i);
  return -1;
}

// Fills the values of the eight keys; the later of two items of one key wins. False when not every
// item the footer counts could be walked.
bool readValues(InputFile& file, APETagInfo& info) {
  const bool utf8 = info.version() > 1000;
  return walkItems(file, info, [&](const ApeItem& item) {
    const int position = keyTablePosition(item.key);
    const std::string value = utf8 ? utf8PrefixToAnsi(item.value) : eightBitToAnsi(item.value);
    if (position >= 0) info.values[position] = value;
  }).has_value();
}

// The items of keys other than the eight, bytes and flags as they lie in the
// file, with their count.
// They are taken only when the items the footer counts end exactly at the footer: a tag size that
// does not match its items would make them pieces of other bytes.
std::string foreignItems(const HeldFileEnd& fileEnd, const APETagInfo& info, std::uint32_t& count) {
  std::string items;
  std::uint32_t found = 0;
  const std::optional<std::int64_t> end = walkItems(fileEnd, info, [&](const ApeItem& item) {
    const std::int64_t itemEnd = item.valuePosition + item.valueSize;
    if (keyTablePosition(item.key) >= 0 || itemEnd > info.footerPosition()) return;
    std::string bytes(static_cast<std::size_t>(itemEnd - item.start), '\0');
    fileEnd.readAt(item.start, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    items += bytes;
    ++found;
  });
  count = end == info.footerPosition() ? found : 0;
  return count == 0 ? std::string() : items;
}

// True when the bytes the tag claims are its own: its items, walked one by one, end exactly at the
// footer, and the header it announces stands in front of them. A size that says otherwise would
// make the strip take audio with it.
bool coversOnlyItself(const HeldFileEnd& fileEnd, const APETagInfo& info) {
  if (!info.hasSignature()) return true;
  if (info.tagSize() < footerSize) return false;
  if (walkItems(fileEnd, info, [](const ApeItem&) {}) != info.footerPosition()) return false;
  if ((info.flags() & headerPresentFlag) == 0) return true;
  char header[8];
  return fileEnd.readAt(static_cast<std::int32_t>(info.firstItemPosition() - headerSize), header, 8) &&
         std::memcmp(header, "APETAGEX", 8) == 0;
}

// Replaces the end of the file that the info's stripped length covers with what newEnd makes of it.
// A step that fails leaves the file as it was (the update file takes its changes back). A tag that
// does not cover exactly the bytes it claims is refused.
bool replaceFileEnd(const FileEditSession& edit, const APETagInfo& info,
                    const std::function<std::optional<std::string>(const HeldFileEnd&)>& newEndOf) {
  const std::int64_t length = info.strippedLength();
  const std::int64_t keep = info.fileSize - length;
  if (keep < 0) {
    noteFailure(FailureReason::damagedTag);
    return false;
  }
  // The replaced end is held in memory whole.
  if (length > INT32_MAX) return false;
  UpdateFile file;
  // A file that changed since its footer was read is left alone.
  if (!file.open(edit) || file.size() != info.fileSize) return false;
  const std::int64_t start = keep;
  std::string old(static_cast<std::size_t>(length), '\0');
  if (!file.readAt(start, old.data(), static_cast<std::int32_t>(length))) return false;
  if (!coversOnlyItself(HeldFileEnd(old, start), info)) {
    noteFailure(FailureReason::damagedTag);
    return false;
  }
  const std::optional<std::string> made = newEndOf(HeldFileEnd(old, start));
  if (!made || made->size() > INT32_MAX) return false;
  const std::string& newEnd = *made;
  const std::int64_t newSize = keep + static_cast<std::int64_t>(newEnd.size());
  return (newEnd.empty() || file.writeAt(start, newEnd.data(), static_cast<std::int32_t>(newEnd.size()))) &&
         file.truncate(newSize) && file.flush();
}

void appendItem(std::string& tag, std::string_view key, const std::string& value) {
  // The value's zero byte is counted in its size.
  appendLittleEndian32(tag, static_cast<std::uint32_t>(value.size() + 1));
  appendLittleEndian32(tag, 0);
  tag += key;
  tag += '\0';
  tag += value;
  tag += '\0';
}

// The items followed by a version-1000 footer.
std::string withFooter(std::string tag, std::uint32_t count) {
  const auto tagSize = static_cast<std::uint32_t>(tag.size() + footerSize);
  tag += "APETAGEX";
  appendLittleEndian32(tag, writtenVersion);
  appendLittleEndian32(tag, tagSize);
  appendLittleEndian32(tag, count);
  appendLittleEndian32(tag, 0);
  tag.append(8, '\0');
  return tag;
}

std::string buildTag(const APETagInfo& info, const std::string& keptItems, std::uint32_t keptCount) {
  std::string tag;
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < keyTable.size(); ++i) {
    if (info.values[i].empty()) continue;
    appendItem(tag, keyTable[i], info.values[i]);
    ++count;
  }
  tag += keptItems;
  return withFooter(std::move(tag), count + keptCount);
}

}  // namespace

void TAPEtag::ResetData() {
  exists_ = false;
  readFailed_ = false;
  tagVersion_ = 0;
  tagSize_ = 0;
  track_ = 0;
  title_.clear();
  artist_.clear();
  album_.clear();
  year_.clear();
  genre_.clear();
  comment_.clear();
  copyright_.clear();
}

void TAPEtag::SetTitle(std::string_view value) { title_ = trimText(value); }
void TAPEtag::SetArtist(std::string_view value) { artist_ = trimText(value); }
void TAPEtag::SetAlbum(std::string_view value) { album_ = trimText(value); }
void TAPEtag::SetYear(std::string_view value) { year_ = trimText(value); }
void TAPEtag::SetGenre(std::string_view value) { genre_ = trimText(value); }
void TAPEtag::SetComment(std::string_view value) { comment_ = trimText(value); }
void TAPEtag::SetCopyright(std::string_view value) { copyright_ = trimText(value); }

bool TAPEtag::ReadTag(const std::string& fileName) {
  ResetData();
  APETagInfo info;
  InputFile file(fileName);
  if (!readFooter(file, info)) return false;
  if (!info.hasSignature()) return true;
  exists_ = true;
  tagVersion_ = static_cast<std::int32_t>(info.version());
  tagSize_ = static_cast<std::int32_t>(info.tagSize());
  readFailed_ = !readValues(file, info);
  SetTitle(info.values[0]);
  SetArtist(info.values[1]);
  SetAlbum(info.values[2]);
  SetTrack(static_cast<std::uint8_t>(trackNumberOfTagText(info.values[trackPosition])));
  SetYear(info.values[4]);
  SetGenre(info.values[5]);
  SetComment(info.values[6]);
  SetCopyright(info.values[7]);
  return true;
}

bool TAPEtag::SaveTag(const std::string& fileName, const PictureEdit& pictures) {
  APETagInfo info;
  info.values = {title_, artist_, album_, trackText(track_), year_, genre_, comment_, copyright_};
  const FileEditSession edit(fileName);
  if (!edit.isOpen() || !readFooterOf(edit.path(), info)) return false;
  return replaceFileEnd(edit, info, [&info, &pictures](const HeldFileEnd& oldEnd) -> std::optional<std::string> {
    std::uint32_t keptCount = 0;
    std::string keptItems =
        info.hasSignature() ? foreignItems(oldEnd, info, keptCount) : std::string();
    applyApePictureEdit(keptItems, keptCount, pictures);
    return buildTag(info, keptItems, keptCount);
  });
}

bool TAPEtag::RemoveTag(const std::string& fileName) {
  APETagInfo info;
  const FileEditSession edit(fileName);
  if (!edit.isOpen() || !readFooterOf(edit.path(), info)) return false;
  return replaceFileEnd(edit, info, [](const HeldFileEnd&) { return std::string(); });
}

bool TAPEtag::RewriteItems(const std::string& fileName, const std::function<bool(ApeTagItems&)>& edit) {
  APETagInfo info;
  const FileEditSession session(fileName);
  if (!session.isOpen() || !readFooterOf(session.path(), info)) return false;
  return replaceFileEnd(session, info, [&](const HeldFileEnd& oldEnd) -> std::optional<std::string> {
    ApeTagItems items;
    // The tag was found to cover exactly its items, which end at the footer.
    if (info.hasSignature()) {
      items = {info.version(), info.itemCount(), std::string(info.tagSize() - footerSize, '\0')};
      if (!oldEnd.readAt(info.firstItemPosition(), items.bytes.data(), static_cast<std::int32_t>(items.bytes.size())))
        return std::nullopt;
    }
    if (!edit(items)) return std::nullopt;
    return withFooter(std::move(items.bytes), items.count);
  });
}

bool TAPEtag::ReadItemBytes(const std::string& fileName, std::string& items, std::uint32_t& count) {
  std::optional<ApeTagItems> read = ReadItems(fileName);
  if (!read || read->version == 0) return false;
  items = std::move(read->bytes);
  count = read->count;
  return true;
}

std::optional<ApeTagItems> TAPEtag::ReadItems(const std::string& fileName) {
  APETagInfo info;
  InputFile file(fileName);
  if (!readFooter(file, info)) return std::nullopt;
  if (!info.hasSignature()) return ApeTagItems{};
  const std::int64_t start = info.firstItemPosition();
  if (info.tagSize() < footerSize || info.tagSize() - footerSize > INT32_MAX || start < 0) {
    noteFailure(FailureReason::damagedTag);
    return std::nullopt;
  }
  ApeTagItems items{info.version(), info.itemCount(), std::string(info.tagSize() - footerSize, '\0')};
  if (!file.readAt(start, items.bytes.data(), static_cast<std::int32_t>(items.bytes.size()))) return std::nullopt;
  return items;
}
