/*
 * Reads the header object at the front of an ASF file, presents its metadata as one flat list of
 * attributes, and builds a new header from the edited list. AsfHeader::read loads the header whole
 * and parseObjects notes where its objects lie and fills the list; modify, add and remove change
 * only the list and mark the object concerned as touched. Build then makes the touched objects
 * anew, copies the others from the bytes as read, and lets padding take up the difference in size.
 * Each attribute carries the home it is written to, so parsing, placement and building must agree
 * on it. Finding the audio region is separate and needs no parsed header.
 */
#include "formats/asf/asfheader.h"

#include <algorithm>
#include <climits>

#include "platform/files.h"
#include "platform/byteorder.h"

namespace {

using Guid = std::array<std::uint8_t, 16>;

// Expects a valid hex digit and checks nothing. Clearing bit 0x20 makes a letter upper case: 'c'
// becomes 'C', and 'C' - 'A' + 10 gives 12.
constexpr int hexDigit(char c) {
  return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10;
}

// A GUID from its text form; in files its first three fields are little-endian.
constexpr Guid guid(const char (&text)[37]) {
  // The position in the text of each byte's two digits. "75B22630-668E-..." starts with positions
  // 6, 4, 2, 0 and so gives the bytes 30 26 B2 75, then 11 and 9 give 8E 66; from position 19 on
  // the bytes keep the order of the text.
  constexpr int order[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
  Guid result{};
  for (int i = 0; i < 16; ++i)
    result[i] = static_cast<std::uint8_t>(hexDigit(text[order[i]]) * 16 + hexDigit(text[order[i] + 1]));
  return result;
}

constexpr Guid headerGuid = guid("75B22630-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid dataGuid = guid("75B22636-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid filePropertiesGuid = guid("8CABDCA1-A947-11CF-8EE4-00C00C205365");
constexpr Guid contentDescriptionGuid = guid("75B22633-668E-11CF-A6D9-00AA0062CE6C");
constexpr Guid extendedContentGuid = guid("D2D0A440-E307-11D2-97F0-00A0C95EA850");
constexpr Guid headerExtensionGuid = guid("5FBF03B5-A92E-11CF-8EE3-00C00C205365");
// Needed only when a header extension is made from nothing; one that was read keeps its own head.
constexpr Guid headerExtensionReservedGuid = guid("ABD3D211-A9BA-11CF-8EE6-00C00C205365");
constexpr Guid metadataLibraryGuid = guid("44231C94-9498-49D1-A141-1D134E457054");
constexpr Guid paddingGuid = guid("1806D474-CADF-4509-A4BA-9AABCB96AAE8");
// Either of the two encryption objects in the header makes Is_Protected true; their contents are
// not looked at.
constexpr Guid contentEncryptionGuid = guid("2211B3FB-BD23-11D2-B4B7-00A0C955FC6E");
constexpr Guid extendedContentEncryptionGuid = guid("298AE614-2622-4C17-B935-DAE07EE9289C");

constexpr std::size_t objectHeaderSize = 24;      // GUID and 64-bit size
constexpr std::size_t headerObjectSize = 30;      // plus object count and two reserved bytes
// The object header (24), a reserved GUID (16), a 16-bit reserved field and the 32-bit size of the
// data behind it: 24 + 16 + 2 + 4 = 46.
constexpr std::size_t headerExtensionHeadSize = 46;
// The last field read is the 32-bit maximum bitrate at 100, so 104 bytes cover all the offsets
// below.
constexpr std::size_t filePropertiesMinimumSize = 104;
constexpr std::size_t fileSizeOffset = 40;        // within the file properties
constexpr std::size_t playDurationOffset = 64;
constexpr std::size_t prerollOffset = 80;
constexpr std::size_t flagsOffset = 88;
constexpr std::size_t maxBitrateOffset = 100;
constexpr std::uint32_t broadcastFlag = 1;
constexpr std::size_t rewritePaddingSize = 1024;

constexpr std::size_t maxWord = 0xFFFF;
// A name must fit a 16-bit byte count together with its terminating null.
constexpr std::size_t maxNameUnits = maxWord / 2 - 1;

// In the order in which the content description object stores its fields: both the parser and
// contentDescriptionObject use the index as the field's position.
const std::u16string contentDescriptionNames[5] = {u"Title", u"Author", u"Copyright", u"Description",
                                                   u"Rating"};
// Names of values worked out from the header. They are presented as attributes, but add refuses
// them in any ASCII case, and modify and remove refuse the attributes themselves.
const std::u16string computedNames[4] = {u"Duration", u"Bitrate", u"FileSize", u"Is_Protected"};

void append(ByteBuffer& out, const ByteBuffer& more) { out.insert(out.end(), more.begin(), more.end()); }

// The caller must make sure that 16 bytes lie at the position; offsets from splitObjects do, as
// each object there has at least 24.
bool isGuid(const ByteBuffer& bytes, std::size_t at, const Guid& expected) {
  return std::equal(expected.begin(), expected.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

// Reads little-endian fields of one object, never past its end.
class Cursor {
public:
  // Begin must not lie behind end: the room left is an unsigned difference, which would wrap to a
  // huge number and let reads run on.
  Cursor(const ByteBuffer& bytes, std::size_t begin, std::size_t end) : bytes_(bytes), position_(begin), end_(end) {}
  bool number(std::uint64_t& value, int byteCount) {
    // A read that does not fit fails without moving the position.
    if (end_ - position_ < static_cast<std::size_t>(byteCount)) return false;
    value = littleEndian(bytes_.data() + position_, byteCount);
    position_ += static_cast<std::size_t>(byteCount);
    return true;
  }
  // Replaces what out held; a count of 0 succeeds and leaves it empty.
  bool take(std::size_t count, ByteBuffer& out) {
    if (end_ - position_ < count) return false;
    out.assign(bytes_.begin() + static_cast<std::ptrdiff_t>(position_),
               bytes_.begin() + static_cast<std::ptrdiff_t>(position_ + count));
    position_ += count;
    return true;
  }

private:
  const ByteBuffer& bytes_;
  std::size_t position_;
  std::size_t end_;
};

void appendName(ByteBuffer& out, const std::u16string& name) {
  for (const char16_t unit : name) appendLittleEndian(out, unit, 2);
  appendLittleEndian(out, 0, 2);
}

// In bytes with the terminating null, as appendName writes it: "Title" takes (5 + 1) * 2 = 12.
std::size_t nameByteCount(const std::u16string& name) { return (name.size() + 1) * 2; }

// A string value as it is stored: its characters up to the first null, and one null.
ByteBuffer terminatedText(const ByteBuffer& value) {
  ByteBuffer text;
  // Steps by whole UTF-16 units, so a null is two zero bytes at an even offset, and a single odd
  // byte at the end is left out. The bytes 41 00 00 00 42 00 become 41 00 00 00.
  for (std::size_t i = 0; i + 1 < value.size() && (value[i] != 0 || value[i + 1] != 0); i += 2) {
    text.push_back(value[i]);
    text.push_back(value[i + 1]);
  }
  text.push_back(0);
  text.push_back(0);
  return text;
}

bool hasText(const ByteBuffer& value) { return terminatedText(value).size() > 2; }

bool equalsIgnoringAsciiCase(const std::u16string& a, const std::u16string& b) {
  // Only A to Z are folded; other letters must match exactly.
  const auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

// The case must match here, unlike in indicesOf: "title" is no content description name and goes
// to another object.
bool isContentDescriptionName(const std::u16string& name) {
  return std::find(std::begin(contentDescriptionNames), std::end(contentDescriptionNames), name) !=
         std::end(contentDescriptionNames);
}

// File type codes: 0 string, 1 bytes, 2 BOOL, 3 DWORD, 4 QWORD, 5 WORD, 6 GUID.
WMT_ATTR_DATATYPE presentedType(std::uint16_t fileType) {
  constexpr WMT_ATTR_DATATYPE types[] = {WMT_TYPE_STRING, WMT_TYPE_BINARY, WMT_TYPE_BOOL, WMT_TYPE_DWORD,
                                         WMT_TYPE_QWORD,  WMT_TYPE_WORD,   WMT_TYPE_GUID};
  // A code outside the table is presented as binary. The attribute keeps its own fileType beside
  // the presented type, so that an unedited value is written back with the code it was read with.
  return fileType < std::size(types) ? types[fileType] : WMT_TYPE_BINARY;
}

std::uint16_t fileTypeOf(WMT_ATTR_DATATYPE type) {
  // Indexed by the WMT_ATTR_DATATYPE value, whose order is DWORD, STRING, BINARY, BOOL, QWORD,
  // WORD, GUID; it is the inverse of the table in presentedType.
  constexpr std::uint16_t codes[] = {3, 0, 1, 2, 4, 5, 6};
  return codes[type];
}

// The value size a type demands; 0 for the types of any length.
std::size_t fixedSize(WMT_ATTR_DATATYPE type) {
  switch (type) {
    case WMT_TYPE_DWORD:
    case WMT_TYPE_BOOL: return 4;
    case WMT_TYPE_QWORD: return 8;
    case WMT_TYPE_WORD: return 2;
    case WMT_TYPE_GUID: return 16;
    default: return 0;
  }
}

bool acceptableValue(WMT_ATTR_DATATYPE type, const ByteBuffer& value) {
  // Also keeps later calls of fileTypeOf within its table.
  if (type > WMT_TYPE_GUID) return false;
  const std::size_t size = fixedSize(type);
  return size == 0 || value.size() == size;
}

// Splits [begin, end) into objects; false unless they tile it exactly.
bool splitObjects(const ByteBuffer& bytes, std::size_t begin, std::size_t end, std::vector<std::size_t>& offsets,
                  std::vector<std::size_t>& sizes) {
  // An empty range is tiled by no objects and succeeds. Results are appended to the two vectors,
  // which may hold some entries when the split fails.
  std::size_t position = begin;
  while (position < end) {
    if (end - position < objectHeaderSize) return false;
    const std::uint64_t size = littleEndian(bytes.data() + position + 16, 8);
    // The lower limit also guarantees that the loop moves on: a size of 0 would keep it at the
    // same position for ever. Comparing with the room left, rather than adding to the position,
    // avoids overflow from a huge 64-bit size.
    if (size < objectHeaderSize || size > end - position) return false;
    offsets.push_back(position);
    sizes.push_back(static_cast<std::size_t>(size));
    position += static_cast<std::size_t>(size);
  }
  return true;
}

ByteBuffer objectWithBody(const Guid& kind, const ByteBuffer& body) {
  ByteBuffer object(kind.begin(), kind.end());
  appendLittleEndian(object, objectHeaderSize + body.size(), 8);
  append(object, body);
  return object;
}

// Size is that of the whole object and must be at least the 24 bytes of its header, or the
// subtraction wraps. Build asks only for sizes that keep to this.
ByteBuffer paddingObject(std::size_t size) { return objectWithBody(paddingGuid, ByteBuffer(size - objectHeaderSize, 0)); }

}  // namespace

// The region is the data object right behind the header, its own object header included, so it
// does not depend on anything in the header but its size.
std::optional<AudioRegion> asfAudioRegion(InputFile& file) {
  ByteBuffer object(objectHeaderSize);
  const auto objectSize = static_cast<std::int64_t>(objectHeaderSize);
  if (file.size() < objectSize || !file.readAt(0, object.data(), static_cast<std::int32_t>(objectHeaderSize)))
    return std::nullopt;
  const std::uint64_t headerSize = littleEndian(object.data() + 16, 8);
  if (!isGuid(object, 0, headerGuid) || headerSize < headerObjectSize || headerSize > static_cast<std::uint64_t>(file.size()))
    return std::nullopt;
  const auto start = static_cast<std::int64_t>(headerSize);
  std::int64_t end = file.size();
  // Without a data object whose size fits the file, the region runs to the file's end. With one,
  // index objects or anything else behind it are left out.
  if (end - start >= objectSize) {
    if (!file.readAt(start, object.data(), static_cast<std::int32_t>(objectHeaderSize))) return std::nullopt;
    const std::uint64_t dataSize = littleEndian(object.data() + 16, 8);
    if (isGuid(object, 0, dataGuid) && dataSize >= objectHeaderSize && dataSize <= static_cast<std::uint64_t>(end - start))
      end = start + static_cast<std::int64_t>(dataSize);
  }
  AudioRegion region;
  addRange(region, start, end - start);
  return region;
}

// Nothing when a read fails or the header is malformed. The size is checked against the file
// before memory is taken for it, and the limit of INT32_MAX lets offsets and sizes be held in 32
// bits.
std::optional<AsfHeader> AsfHeader::read(InputFile& file) {
  std::uint8_t head[headerObjectSize];
  if (file.size() < static_cast<std::int32_t>(headerObjectSize) || !file.readAt(0, head, sizeof head))
    return std::nullopt;
  const ByteBuffer start(head, head + sizeof head);
  const std::uint64_t size = littleEndian(head + 16, 8);
  // The header is held in memory whole.
  if (!isGuid(start, 0, headerGuid) || size < headerObjectSize || size > static_cast<std::uint64_t>(file.size()) ||
      size > INT32_MAX)
    return std::nullopt;
  AsfHeader header;
  header.bytes_.resize(static_cast<std::size_t>(size));
  if (!file.readAt(0, header.bytes_.data(), static_cast<std::int32_t>(size)) || !header.parseObjects())
    return std::nullopt;
  return header;
}

// False when the header's objects do not fill it exactly, the file properties are absent or short,
// or an object that holds attributes cannot be parsed.
bool AsfHeader::parseObjects() {
  std::vector<std::size_t> offsets, sizes;
  if (!splitObjects(bytes_, headerObjectSize, bytes_.size(), offsets, sizes)) return false;
  bool isProtected = false;
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    objects_.push_back({static_cast<std::int32_t>(offsets[i]), static_cast<std::int32_t>(sizes[i])});
    const int index = static_cast<int>(i);
    // The first object of a kind is the one parsed and rebuilt. Later ones of the same kind are
    // not presented, and build copies them as they were read.
    const auto claim = [&](int& slot) {
      if (slot < 0) slot = index;
    };
    if (isGuid(bytes_, offsets[i], filePropertiesGuid)) {
      if (sizes[i] < filePropertiesMinimumSize) return false;
      claim(fileProperties_);
    } else if (isGuid(bytes_, offsets[i], contentDescriptionGuid)) {
      claim(contentDescription_);
    } else if (isGuid(bytes_, offsets[i], extendedContentGuid)) {
      claim(extendedContent_);
    } else if (isGuid(bytes_, offsets[i], headerExtensionGuid)) {
      claim(headerExtension_);
    } else if (isGuid(bytes_, offsets[i], contentEncryptionGuid) ||
               isGuid(bytes_, offsets[i], extendedContentEncryptionGuid)) {
      isProtected = true;
    }
  }
  // The computed attributes read the file properties, and build looks for them without a limit, so
  // a header without them must not get past here.
  if (fileProperties_ < 0) return false;
  // Attributes in the order the editor presents them, whatever the order of the objects.
  if (contentDescription_ >= 0 && !parseContentDescription(objects_[contentDescription_])) return false;
  if (extendedContent_ >= 0 && !parseExtendedContent(objects_[extendedContent_])) return false;
  if (headerExtension_ >= 0 && !parseHeaderExtension(objects_[headerExtension_])) return false;
  // Comes after the parsers, so the computed values stand behind those read from the file.
  addComputedAttributes(isProtected);
  return true;
}

bool AsfHeader::parseContentDescription(const ObjectSpan& object) {
  Cursor cursor(bytes_, object.offset + objectHeaderSize, object.offset + object.size);
  // All five lengths come first and the five values follow in the same order, so the lengths must
  // be kept until the values are reached.
  std::uint64_t lengths[5];
  for (std::uint64_t& length : lengths)
    if (!cursor.number(length, 2)) return false;
  for (std::size_t i = 0; i < 5; ++i) {
    Attribute attribute{contentDescriptionNames[i], WMT_TYPE_STRING, {}, 0, Home::ContentDescription, 0};
    if (!cursor.take(lengths[i], attribute.value)) return false;
    // Empty fields are no attributes: a save that leaves them empty then has nothing to delete.
    if (hasText(attribute.value)) attributes_.push_back(std::move(attribute));
  }
  return true;
}

bool AsfHeader::parseExtendedContent(const ObjectSpan& object) {
  Cursor cursor(bytes_, object.offset + objectHeaderSize, object.offset + object.size);
  std::uint64_t count = 0;
  if (!cursor.number(count, 2)) return false;
  // The count is not checked in advance: when it claims more descriptors than the object holds,
  // the cursor runs out and parsing fails.
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t nameLength = 0, fileType = 0, valueLength = 0;
    ByteBuffer name;
    Attribute attribute;
    if (!cursor.number(nameLength, 2) || !cursor.take(nameLength, name) || !cursor.number(fileType, 2) ||
        !cursor.number(valueLength, 2) || !cursor.take(valueLength, attribute.value))
      return false;
    attribute.name = utf16Units(name, false, false);
    attribute.fileType = static_cast<std::uint16_t>(fileType);
    attribute.type = presentedType(attribute.fileType);
    attribute.home = Home::ExtendedContent;
    attributes_.push_back(std::move(attribute));
  }
  return true;
}

bool AsfHeader::parseHeaderExtension(const ObjectSpan& object) {
  if (static_cast<std::size_t>(object.size) < headerExtensionHeadSize) return false;
  // The data size lies behind the object header, the reserved GUID and the 16-bit field: 24 + 16 +
  // 2 = 42. The objects inside the extension must tile exactly that many bytes.
  const std::uint64_t dataSize = littleEndian(bytes_.data() + object.offset + 42, 4);
  if (dataSize > object.size - headerExtensionHeadSize) return false;
  std::vector<std::size_t> offsets, sizes;
  const std::size_t begin = object.offset + headerExtensionHeadSize;
  if (!splitObjects(bytes_, begin, begin + dataSize, offsets, sizes)) return false;
  // Every inner object is recorded, since headerExtensionObject copies all those it does not
  // replace; only the first metadata library is parsed.
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    extensionObjects_.push_back({static_cast<std::int32_t>(offsets[i]), static_cast<std::int32_t>(sizes[i])});
    if (metadataLibrary_ < 0 && isGuid(bytes_, offsets[i], metadataLibraryGuid)) {
      metadataLibrary_ = static_cast<int>(i);
      if (!parseMetadataLibrary(extensionObjects_.back())) return false;
    }
  }
  return true;
}

bool AsfHeader::parseMetadataLibrary(const ObjectSpan& object) {
  Cursor cursor(bytes_, object.offset + objectHeaderSize, object.offset + object.size);
  std::uint64_t count = 0;
  if (!cursor.number(count, 2)) return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t language = 0, stream = 0, nameLength = 0, fileType = 0, valueLength = 0;
    ByteBuffer name;
    Attribute attribute;
    if (!cursor.number(language, 2) || !cursor.number(stream, 2) || !cursor.number(nameLength, 2) ||
        !cursor.number(fileType, 2) || !cursor.number(valueLength, 4) || !cursor.take(nameLength, name) ||
        !cursor.take(valueLength, attribute.value))
      return false;
    // Records for a single stream are not presented to the editor. They are put together again in
    // the layout of the file, so that metadataLibraryObject can write them back unchanged when the
    // library is rebuilt.
    if (stream != 0) {
      ByteBuffer record;
      appendLittleEndian(record, language, 2);
      appendLittleEndian(record, stream, 2);
      appendLittleEndian(record, nameLength, 2);
      appendLittleEndian(record, fileType, 2);
      appendLittleEndian(record, valueLength, 4);
      append(record, name);
      append(record, attribute.value);
      streamLibraryRecords_.push_back(std::move(record));
      continue;
    }
    attribute.name = utf16Units(name, false, false);
    attribute.language = static_cast<std::uint16_t>(language);
    attribute.fileType = static_cast<std::uint16_t>(fileType);
    attribute.type = presentedType(attribute.fileType);
    attribute.home = Home::MetadataLibrary;
    // The library keeps a BOOL in 16 bits; the editor presents every BOOL in 32.
    if (attribute.type == WMT_TYPE_BOOL && attribute.value.size() == 2) attribute.value.resize(4, 0);
    attributes_.push_back(std::move(attribute));
  }
  return true;
}

void AsfHeader::addComputedAttributes(bool isProtected) {
  const std::uint8_t* properties = bytes_.data() + objects_[fileProperties_].offset;
  const std::uint64_t playDuration = littleEndian(properties + playDurationOffset, 8);
  const std::uint64_t preroll = littleEndian(properties + prerollOffset, 8);
  const bool broadcast = littleEndian(properties + flagsOffset, 4) & broadcastFlag;
  std::uint64_t duration = 0;
  // Play duration counts units of 100 ns and includes the preroll, which is in milliseconds, hence
  // the factor 10000. With 2030000000 and a preroll of 3000 the result is 2030000000 - 30000000 =
  // 2000000000, or 200 seconds. The first test keeps the product from overflowing, the second
  // keeps the difference from wrapping; otherwise the duration stays 0.
  if (!broadcast && preroll <= UINT64_MAX / 10000 && playDuration > preroll * 10000)
    duration = playDuration - preroll * 10000;

  // The value is stored in as many bytes as its type demands, so only types with a fixed size may
  // be passed.
  const auto computed = [&](const std::u16string& name, WMT_ATTR_DATATYPE type, std::uint64_t value) {
    Attribute attribute{name, type, {}, 0, Home::Computed, fileTypeOf(type)};
    appendLittleEndian(attribute.value, value, static_cast<int>(fixedSize(type)));
    attributes_.push_back(std::move(attribute));
  };
  computed(computedNames[0], WMT_TYPE_QWORD, duration);
  computed(computedNames[1], WMT_TYPE_DWORD, littleEndian(properties + maxBitrateOffset, 4));
  // The size the file properties name, which can differ from the file's real size.
  computed(computedNames[2], WMT_TYPE_QWORD, littleEndian(properties + fileSizeOffset, 8));
  computed(computedNames[3], WMT_TYPE_BOOL, isProtected ? 1 : 0);
}

bool AsfHeader::changed() const {
  return std::find(touched_.begin(), touched_.end(), true) != touched_.end();
}

// Indices in list order, computed attributes included; a null language matches every language.
std::vector<std::size_t> AsfHeader::indicesOf(const std::u16string& name, const std::uint16_t* language) const {
  std::vector<std::size_t> indices;
  for (std::size_t i = 0; i < attributes_.size(); ++i)
    if (equalsIgnoringAsciiCase(attributes_[i].name, name) &&
        (language == nullptr || *language == attributes_[i].language))
      indices.push_back(i);
  return indices;
}

// Computed attributes have no object to rebuild, and no flag is looked up for them.
void AsfHeader::touch(Home home) {
  if (home != Home::Computed) touched_[static_cast<std::size_t>(home)] = true;
}

bool AsfHeader::touched(Home home) const { return touched_[static_cast<std::size_t>(home)]; }

// Where an attribute is written: it stays in its object while that object can hold it; a new or
// displaced one takes the first of content description, extended content description and metadata
// library that can. A new one comes behind the values its name already has: the objects are presented
// in that order, so it takes none in front of theirs.
AsfHeader::Home AsfHeader::placement(const Attribute& attribute, const Attribute* current) const {
  // Extended content descriptors have no language field and a 16-bit value length, and GUID values
  // are kept out of them. The metadata library takes whatever fails here.
  const bool fitsExtended =
      attribute.language == 0 && attribute.type != WMT_TYPE_GUID && attribute.value.size() <= maxWord;
  const bool fitsDescription = attribute.language == 0 && attribute.type == WMT_TYPE_STRING &&
                               isContentDescriptionName(attribute.name) && attribute.value.size() <= maxWord;
  if (current != nullptr) {
    if (current->home == Home::ContentDescription && fitsDescription) return Home::ContentDescription;
    // An attribute of the library stays there even if an edit makes it fit elsewhere, since the
    // library can hold every type and language.
    if (current->home == Home::MetadataLibrary) return Home::MetadataLibrary;
    if (current->home == Home::ExtendedContent && fitsExtended) return Home::ExtendedContent;
  }
  // The content description has one field for each name, so a second value of "Title" must go
  // elsewhere. The attribute being changed does not block its own field.
  const bool slotTaken = std::any_of(attributes_.begin(), attributes_.end(), [&](const Attribute& other) {
    return &other != current && other.home == Home::ContentDescription && other.name == attribute.name;
  });
  // Relies on the enumerators of Home standing in the order in which the objects are presented. If
  // "Title" exists only in the extended content, a new "Title" goes there too, though its field in
  // the content description is free.
  Home earliest = Home::ContentDescription;
  if (current == nullptr)
    for (const Attribute& other : attributes_)
      if (other.home != Home::Computed && equalsIgnoringAsciiCase(other.name, attribute.name))
        earliest = std::max(earliest, other.home);
  if (fitsDescription && !slotTaken && earliest == Home::ContentDescription) return Home::ContentDescription;
  return fitsExtended && earliest != Home::MetadataLibrary ? Home::ExtendedContent : Home::MetadataLibrary;
}

// Keeps the attribute's index and name. False when the index, type or value size is not acceptable
// or the attribute is computed; the list is then unchanged.
bool AsfHeader::modify(std::size_t index, WMT_ATTR_DATATYPE type, std::uint16_t language, ByteBuffer value) {
  if (index >= attributes_.size() || !acceptableValue(type, value)) return false;
  Attribute& current = attributes_[index];
  if (current.home == Home::Computed) return false;
  if (type == WMT_TYPE_STRING) value = terminatedText(value);
  // Stored text is cut in the same way before comparing, so a missing terminator or bytes behind
  // it do not count as a change and touch no object.
  const ByteBuffer stored = current.type == WMT_TYPE_STRING ? terminatedText(current.value) : current.value;
  if (type == current.type && language == current.language && value == stored) {
    // The same text: nothing to write, but whatever followed its terminator is no longer presented.
    current.value = std::move(value);
    return true;
  }

  Attribute replacement{current.name, type, std::move(value), language, current.home, fileTypeOf(type)};
  replacement.home = placement(replacement, &current);
  // Both homes are marked, since an attribute that moves must vanish from its old object and
  // appear in the new one. The old home has to be marked before current is overwritten.
  touch(current.home);
  touch(replacement.home);
  current = std::move(replacement);
  return true;
}

std::optional<std::size_t> AsfHeader::add(std::u16string name, WMT_ATTR_DATATYPE type, std::uint16_t language,
                                          ByteBuffer value) {
  // The name is written with a 16-bit byte count and a null. The longest, 32766 units, takes 32767
  // * 2 = 65534 bytes; a null inside would end it early for a reader.
  if (name.empty() || name.size() > maxNameUnits || name.find(u'\0') != std::u16string::npos ||
      !acceptableValue(type, value))
    return std::nullopt;
  for (const std::u16string& computed : computedNames)
    if (equalsIgnoringAsciiCase(name, computed)) return std::nullopt;
  if (type == WMT_TYPE_STRING) value = terminatedText(value);
  Attribute attribute{std::move(name), type, std::move(value), language, Home::ExtendedContent, fileTypeOf(type)};
  // Placement is chosen before the attribute joins the list, so that it is not compared with
  // itself.
  attribute.home = placement(attribute, nullptr);
  touch(attribute.home);
  attributes_.push_back(std::move(attribute));
  // The new attribute is last in the list, behind the computed ones, and the other indices stay
  // valid.
  return attributes_.size() - 1;
}

bool AsfHeader::remove(std::size_t index) {
  if (index >= attributes_.size() || attributes_[index].home == Home::Computed) return false;
  touch(attributes_[index].home);
  // Indices behind the removed attribute move down by one, so a caller that removes several should
  // begin with the highest.
  attributes_.erase(attributes_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

// Empty when no field has text (the object is then dropped).
std::optional<ByteBuffer> AsfHeader::contentDescriptionObject() const {
  // A null pointer marks a field without an attribute; it is written with length 0. The pointers
  // refer into attributes_, which does not change here.
  const ByteBuffer* values[5] = {};
  bool anyText = false;
  for (const Attribute& attribute : attributes_) {
    if (attribute.home != Home::ContentDescription) continue;
    for (std::size_t i = 0; i < 5; ++i)
      if (values[i] == nullptr && attribute.name == contentDescriptionNames[i]) {
        values[i] = &attribute.value;
        anyText = anyText || hasText(attribute.value);
      }
  }
  if (!anyText) return ByteBuffer{};
  ByteBuffer body;
  for (const ByteBuffer* value : values) appendLittleEndian(body, value ? value->size() : 0, 2);
  for (const ByteBuffer* value : values)
    if (value) append(body, *value);
  return objectWithBody(contentDescriptionGuid, body);
}

// Empty when no descriptor is left; nothing when there are more than a 16-bit count can hold.
std::optional<ByteBuffer> AsfHeader::extendedContentObject() const {
  // The first two bytes are reserved for the count, which is known only after the loop and is
  // stored then.
  ByteBuffer body(2, 0);
  std::size_t count = 0;
  for (const Attribute& attribute : attributes_) {
    if (attribute.home != Home::ExtendedContent) continue;
    ++count;
    appendLittleEndian(body, nameByteCount(attribute.name), 2);
    appendName(body, attribute.name);
    appendLittleEndian(body, attribute.fileType, 2);
    // The value's length fits 16 bits: it was either read from such a field or passed the test in
    // placement.
    appendLittleEndian(body, attribute.value.size(), 2);
    append(body, attribute.value);
  }
  if (count == 0) return ByteBuffer{};
  if (count > maxWord) return std::nullopt;
  storeLittleEndian(&body[0], count, 2);
  return objectWithBody(extendedContentGuid, body);
}

std::optional<ByteBuffer> AsfHeader::metadataLibraryObject() const {
  ByteBuffer body(2, 0);
  // Stream records count too, so the library is kept as long as one of them is left, even with no
  // attribute in it.
  std::size_t count = streamLibraryRecords_.size();
  for (const ByteBuffer& record : streamLibraryRecords_) append(body, record);
  for (const Attribute& attribute : attributes_) {
    if (attribute.home != Home::MetadataLibrary) continue;
    ++count;
    ByteBuffer value = attribute.value;
    // Undoes the widening done on reading: a BOOL of 01 00 00 00 is written as 01 00. The two low
    // bytes hold the value, as it is little-endian.
    if (attribute.fileType == fileTypeOf(WMT_TYPE_BOOL) && value.size() == 4) value.resize(2);
    appendLittleEndian(body, attribute.language, 2);
    appendLittleEndian(body, 0, 2);
    appendLittleEndian(body, nameByteCount(attribute.name), 2);
    appendLittleEndian(body, attribute.fileType, 2);
    appendLittleEndian(body, value.size(), 4);
    appendName(body, attribute.name);
    append(body, value);
  }
  if (count == 0) return ByteBuffer{};
  if (count > maxWord) return std::nullopt;
  storeLittleEndian(&body[0], count, 2);
  return objectWithBody(metadataLibraryGuid, body);
}

// Only looks among the objects inside the extension; top-level padding is found by build.
bool AsfHeader::extensionHasPadding() const {
  return std::any_of(extensionObjects_.begin(), extensionObjects_.end(),
                     [&](const ObjectSpan& object) { return isGuid(bytes_, object.offset, paddingGuid); });
}

// The header extension with a changed library (nothing: the library as read) and its padding objects
// replaced by one of paddingSize bytes where the first was (0: none).
std::vector<std::uint8_t> AsfHeader::headerExtensionObject(const std::optional<ByteBuffer>& library,
                                                           std::size_t paddingSize) const {
  ByteBuffer object;
  if (headerExtension_ >= 0) {
    const auto begin = bytes_.begin() + objects_[headerExtension_].offset;
    object.assign(begin, begin + static_cast<std::ptrdiff_t>(headerExtensionHeadSize));
  } else {
    // A new head with both sizes at 0 for now: 16 + 8 + 16 + 2 + 4 gives the 46 bytes that the
    // offsets below count on.
    object.assign(headerExtensionGuid.begin(), headerExtensionGuid.end());
    appendLittleEndian(object, 0, 8);
    object.insert(object.end(), headerExtensionReservedGuid.begin(), headerExtensionReservedGuid.end());
    appendLittleEndian(object, 6, 2);
    appendLittleEndian(object, 0, 4);
  }
  // With a size of 0 this starts as true, so every padding object inside is dropped and none is
  // put in. Otherwise the first is replaced and the later ones are dropped.
  bool paddingPlaced = paddingSize == 0;
  for (std::size_t i = 0; i < extensionObjects_.size(); ++i) {
    const auto begin = bytes_.begin() + extensionObjects_[i].offset;
    if (isGuid(bytes_, extensionObjects_[i].offset, paddingGuid)) {
      if (!paddingPlaced) append(object, paddingObject(paddingSize));
      paddingPlaced = true;
    } else if (static_cast<int>(i) == metadataLibrary_ && library) {
      // A library with no records left is an empty buffer, so appending it removes the object.
      append(object, *library);
    } else {
      object.insert(object.end(), begin, begin + extensionObjects_[i].size);
    }
  }
  if (metadataLibrary_ < 0 && library) append(object, *library);
  // Both sizes must follow from the finished object: one of 300 bytes stores 300 at 16 and 300 -
  // 46 = 254 at 42.
  storeLittleEndian(&object[16], object.size(), 8);
  storeLittleEndian(&object[42], object.size() - headerExtensionHeadSize, 4);
  return object;
}

// Gives the complete new header without writing anything; bodySize is the number of bytes that
// will follow it. Nothing when an object has too many entries or the sizes go beyond their limits.
std::optional<std::vector<std::uint8_t>> AsfHeader::build(std::int64_t bodySize) const {
  if (!changed()) return bytes_;
  std::optional<ByteBuffer> description, extended, library;
  // Three states matter below: no value means the object is untouched and copied as read, an empty
  // buffer means it is dropped, and anything else replaces it.
  if (touched(Home::ContentDescription) && !(description = contentDescriptionObject())) return std::nullopt;
  if (touched(Home::ExtendedContent) && !(extended = extendedContentObject())) return std::nullopt;
  if (touched(Home::MetadataLibrary) && !(library = metadataLibraryObject())) return std::nullopt;
  // Padding inside the header extension is room like the top-level padding: the extension is built
  // without it, and takes the room that is left when there is no top-level padding.
  const bool extensionPadded = headerExtension_ >= 0 && extensionHasPadding();

  std::vector<ByteBuffer> parts;
  std::vector<std::size_t> paddings;  // positions in parts
  std::optional<std::size_t> extensionPart;
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    const int index = static_cast<int>(i);
    const auto begin = bytes_.begin() + objects_[i].offset;
    if (index == contentDescription_ && description) {
      if (!description->empty()) parts.push_back(*description);
    } else if (index == extendedContent_ && extended) {
      if (!extended->empty()) parts.push_back(*extended);
    } else if (index == headerExtension_ && (library || extensionPadded)) {
      extensionPart = parts.size();
      // Built without padding first, because the room left for it is known only when all parts
      // have been measured.
      parts.push_back(headerExtensionObject(library, 0));
    } else {
      if (isGuid(bytes_, objects_[i].offset, paddingGuid)) paddings.push_back(parts.size());
      parts.emplace_back(begin, begin + objects_[i].size);
    }
    // Objects the header did not have go right behind the file properties, the content description
    // first. Those it had are replaced in their old place.
    if (index == fileProperties_) {
      if (contentDescription_ < 0 && description && !description->empty()) parts.push_back(*description);
      if (extendedContent_ < 0 && extended && !extended->empty()) parts.push_back(*extended);
    }
  }
  // An extension made here is the last part. It needs no entry in extensionPart, which is used
  // only for an extension that had padding when read.
  if (headerExtension_ < 0 && library && !library->empty()) parts.push_back(headerExtensionObject(library, 0));

  // Padding absorbs the change when the rest fits the old size exactly or leaves room for a padding
  // object; then the file keeps its size and only its header is overwritten. A header that outgrows
  // its padding is rewritten with fresh padding, so that the next changes fit in place again.
  std::size_t withoutPadding = headerObjectSize;
  for (std::size_t i = 0; i < parts.size(); ++i)
    if (std::find(paddings.begin(), paddings.end(), i) == paddings.end()) withoutPadding += parts[i].size();
  const std::size_t oldSize = bytes_.size();
  // A gap of 1 to 23 bytes cannot be filled, as a padding object has at least 24. With an old size
  // of 5000, 5000 fits with no padding and 4976 with a padding object of 24, but 4990 does not fit
  // and gives 4990 + 1024 = 6014.
  const bool fitsInPlace = withoutPadding == oldSize || withoutPadding + objectHeaderSize <= oldSize;
  const std::size_t newSize = fitsInPlace ? oldSize : withoutPadding + rewritePaddingSize;
  // The first padding's place is also right after the erasing below, because nothing in front of
  // it is removed.
  const std::size_t paddingAt = paddings.empty() ? parts.size() : paddings.front();
  // Goes from the back so that the positions still to be erased stay valid.
  for (auto position = paddings.rbegin(); position != paddings.rend(); ++position)
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(*position));
  if (newSize > withoutPadding) {
    // No part was erased in this case, so extensionPart still points to the extension, which is
    // built again with the room as its inner padding.
    if (paddings.empty() && extensionPadded)
      parts[*extensionPart] = headerExtensionObject(library, newSize - withoutPadding);
    else
      parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(paddingAt), paddingObject(newSize - withoutPadding));
  }

  ByteBuffer header(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(headerObjectSize));
  for (const ByteBuffer& part : parts) append(header, part);
  // The header must stay within what read accepts, and header and body together within a 64-bit
  // file size.
  if (header.size() > INT32_MAX || static_cast<std::int64_t>(header.size()) > INT64_MAX - bodySize) return std::nullopt;
  storeLittleEndian(&header[16], header.size(), 8);
  // The object count covers top-level parts only; objects inside the extension belong to it.
  storeLittleEndian(&header[24], parts.size(), 4);
  // The file size named in the file properties changes by as much as the header (a broadcast names
  // none); a file cut short keeps naming the size it was made with.
  if (header.size() != oldSize) {
    std::size_t properties = headerObjectSize;
    // Ends without a bound because parseObjects demanded the file properties and they are copied
    // into parts unchanged.
    for (std::size_t i = 0; !isGuid(parts[i], 0, filePropertiesGuid); ++i) properties += parts[i].size();
    const std::uint64_t named = littleEndian(header.data() + properties + fileSizeOffset, 8);
    const bool broadcast = littleEndian(header.data() + properties + flagsOffset, 4) & broadcastFlag;
    // The sum is compared before subtracting, so that a named size smaller than the shrinkage does
    // not wrap. A named size of 1000000 with a header growing from 5000 to 6014 becomes 1001014.
    if (!broadcast && named + header.size() >= oldSize)
      storeLittleEndian(&header[properties + fileSizeOffset], named + header.size() - oldSize, 8);
  }
  return header;
}
