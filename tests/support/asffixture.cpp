/*
 * Builds small ASF files in memory and takes them apart again. The builders return finished
 * objects, framed by object() with a GUID and a 64-bit size. file() joins the chosen ones behind a
 * header, adds a data object and then patches the total size in. The readers step from one header
 * object to the next by its stored size, starting at offset 30, so they depend on those sizes
 * being right and not 0. mutagenAttributes() works on a file on disk and gives an independent
 * reading of its tags.
 */
#include "asffixture.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace asf {

namespace id {
const char* const fileProperties = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char* const contentDescription = "75B22633-668E-11CF-A6D9-00AA0062CE6C";
const char* const extendedContent = "D2D0A440-E307-11D2-97F0-00A0C95EA850";
const char* const headerExtension = "5FBF03B5-A92E-11CF-8EE3-00C00C205365";
const char* const metadataLibrary = "44231C94-9498-49D1-A141-1D134E457054";
const char* const padding = "1806D474-CADF-4509-A4BA-9AABCB96AAE8";
const char* const contentEncryption = "2211B3FB-BD23-11D2-B4B7-00A0C955FC6E";
}  // namespace id
namespace {
const char* const header = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
const char* const data = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
const char* const streamProperties = "B7DC0791-A9B7-11CF-8EE6-00C00C205365";

// Little-endian: starts at the last byte and shifts towards the first, so the bytes 28 02 give
// 0x0228 = 552.
std::uint64_t readNumber(const Bytes& bytes, std::size_t at, int byteCount) {
  std::uint64_t value = 0;
  for (int i = byteCount - 1; i >= 0; --i) value = (value << 8) | bytes.at(at + i);
  return value;
}

// The reverse of guid(). The first three fields are stored as little-endian numbers, the last
// eight bytes in the order they are written.
std::string guidText(const Bytes& bytes, std::size_t at) {
  // 32 hex digits, four hyphens and the terminating null.
  char out[37];
  std::snprintf(out, sizeof out, "%08llX-%04llX-%04llX-%02X%02X-%02X%02X%02X%02X%02X%02X",
                static_cast<unsigned long long>(readNumber(bytes, at, 4)),
                static_cast<unsigned long long>(readNumber(bytes, at + 4, 2)),
                static_cast<unsigned long long>(readNumber(bytes, at + 6, 2)), bytes[at + 8], bytes[at + 9],
                bytes[at + 10], bytes[at + 11], bytes[at + 12], bytes[at + 13], bytes[at + 14], bytes[at + 15]);
  return out;
}
}  // namespace

// The text must have the full 8-4-4-4-12 form, because the number of fields read is not looked at.
// "75B22630-668E-..." becomes 30 26 B2 75 8E 66 and so on.
Bytes guid(const char* text) {
  unsigned a, b, c, d[8];
  std::sscanf(text, "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x", &a, &b, &c, &d[0], &d[1], &d[2], &d[3], &d[4],
              &d[5], &d[6], &d[7]);
  Bytes out;
  appendLittleEndian(out, a, 4);
  appendLittleEndian(out, b, 2);
  appendLittleEndian(out, c, 2);
  for (unsigned byte : d) out.push_back(static_cast<unsigned char>(byte));
  return out;
}

Bytes object(const char* guidText, const Bytes& body) {
  Bytes out = guid(guidText);
  // The size counts the GUID (16) and the size field itself (8), so a body of 40 bytes stores 64.
  appendLittleEndian(out, 24 + body.size(), 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The body is 80 bytes and the object 104. file() writes to the file size field by its fixed
// position, so nothing may be put in before that field without changing the offset there.
Bytes fileProperties(std::uint64_t playDuration, std::uint64_t preroll, std::uint32_t maxBitrate,
                     std::uint32_t flags) {
  Bytes body(16, 0x11);            // file id
  appendLittleEndian(body, 0, 8);  // file size, filled in by file()
  appendLittleEndian(body, 0, 8);  // creation date
  appendLittleEndian(body, 1, 8);  // packets
  appendLittleEndian(body, playDuration, 8);
  appendLittleEndian(body, playDuration, 8);  // send duration
  appendLittleEndian(body, preroll, 8);
  appendLittleEndian(body, flags, 4);
  appendLittleEndian(body, 100, 4);
  appendLittleEndian(body, 100, 4);
  appendLittleEndian(body, maxBitrate, 4);
  return object(id::fileProperties, body);
}

// Works on UTF-16 units, so a surrogate pair stays two units. u"Title" takes 12 bytes: five units
// and the null.
Bytes text(const std::u16string& value) {
  Bytes out;
  for (char16_t unit : value) appendLittleEndian(out, unit, 2);
  appendLittleEndian(out, 0, 2);
  return out;
}

Bytes number(std::uint64_t value, int byteCount) {
  Bytes out;
  appendLittleEndian(out, value, byteCount);
  return out;
}

Bytes contentDescription(const std::u16string& title, const std::u16string& author, const std::u16string& copyright,
                         const std::u16string& description, const std::u16string& rating) {
  // The five lengths come before the first string, so the strings gather in a buffer of their own
  // until the lengths are written.
  Bytes body, strings;
  for (const std::u16string* field : {&title, &author, &copyright, &description, &rating}) {
    // An empty field gets length 0 and no bytes, not a lone terminator of length 2.
    const Bytes stored = field->empty() ? Bytes{} : text(*field);
    appendLittleEndian(body, stored.size(), 2);
    strings.insert(strings.end(), stored.begin(), stored.end());
  }
  body.insert(body.end(), strings.begin(), strings.end());
  return object(id::contentDescription, body);
}

// Unlike in the content description, name and value follow directly on their own lengths. The
// value's length has 16 bits, so a value may have at most 65535 bytes.
Bytes extendedContent(const std::vector<Descriptor>& descriptors) {
  Bytes body;
  appendLittleEndian(body, descriptors.size(), 2);
  for (const Descriptor& descriptor : descriptors) {
    const Bytes name = text(descriptor.name);
    appendLittleEndian(body, name.size(), 2);
    body.insert(body.end(), name.begin(), name.end());
    appendLittleEndian(body, descriptor.type, 2);
    appendLittleEndian(body, descriptor.value.size(), 2);
    body.insert(body.end(), descriptor.value.begin(), descriptor.value.end());
  }
  return object(id::extendedContent, body);
}

// Here the fixed fields of a record come first, then name and value together. The value's length
// has 32 bits, against 16 in extendedContent().
Bytes metadataLibrary(const std::vector<LibraryRecord>& records) {
  Bytes body;
  appendLittleEndian(body, records.size(), 2);
  for (const LibraryRecord& record : records) {
    const Bytes name = text(record.name);
    appendLittleEndian(body, record.language, 2);
    appendLittleEndian(body, record.stream, 2);
    appendLittleEndian(body, name.size(), 2);
    appendLittleEndian(body, record.type, 2);
    appendLittleEndian(body, record.value.size(), 4);
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), record.value.begin(), record.value.end());
  }
  return object(id::metadataLibrary, body);
}

Bytes headerExtension(const std::vector<Bytes>& objects) {
  Bytes body = guid("ABD3D211-A9BA-11CF-8EE6-00C00C205365");
  appendLittleEndian(body, 6, 2);
  // Collected first because the total size of the nested objects precedes them. The readers below
  // step over the extension as one object and do not look inside.
  Bytes nested;
  for (const Bytes& object : objects) nested.insert(nested.end(), object.begin(), object.end());
  appendLittleEndian(body, nested.size(), 4);
  body.insert(body.end(), nested.begin(), nested.end());
  return object(id::headerExtension, body);
}

// The size is that of the whole object: 200 gives 176 zero bytes behind the 24 of GUID and size.
// It must be at least 24, since the unsigned subtraction would wrap round below that.
Bytes paddingObject(std::size_t size) { return object(id::padding, Bytes(size - 24, 0)); }

Bytes file(const std::vector<Bytes>& headerObjects) {
  Bytes out = guid(header);
  // The header's own fields: GUID 16, size 8, object count 4 and the two single bytes pushed
  // below.
  std::size_t size = 30;
  for (const Bytes& object : headerObjects) size += object.size();
  appendLittleEndian(out, size, 8);
  appendLittleEndian(out, headerObjects.size(), 4);
  out.push_back(1);
  out.push_back(2);
  for (const Bytes& object : headerObjects) out.insert(out.end(), object.begin(), object.end());
  // 26 bytes of fields and 400 of content make a data object of 450 bytes.
  Bytes dataBody(16, 0x11);
  appendLittleEndian(dataBody, 1, 8);
  dataBody.push_back(1);
  dataBody.push_back(1);
  for (int i = 0; i < 400; ++i) dataBody.push_back(static_cast<unsigned char>(i * 7));
  const Bytes dataObject = object(data, dataBody);
  out.insert(out.end(), dataObject.begin(), dataObject.end());
  // The file size field of the file properties, when present.
  const Bytes properties = guid(id::fileProperties);
  // Runs after the data object is appended, since only then is out.size() the final file size. The
  // bound on size keeps the search within the header.
  for (std::size_t at = 30; at + 24 <= size; at += readNumber(out, at + 16, 8))
    if (std::equal(properties.begin(), properties.end(), out.begin() + static_cast<std::ptrdiff_t>(at))) {
      // Offset 40 is the object's GUID and size (24) plus the file id (16). The low byte goes
      // first.
      for (int i = 0; i < 8; ++i) out[at + 40 + i] = static_cast<unsigned char>(out.size() >> (8 * i));
      break;
    }
  return out;
}

// The objects take 104, 60, 94, 64 and 200 bytes, so the header is 552 bytes and the file 1002.
// The stream properties are filler bytes and describe no real stream.
Bytes typicalFile() {
  return file({fileProperties(), contentDescription(u"Title", u"Artist"),
               extendedContent({{u"WM/AlbumTitle", String, text(u"Album")}, {u"IsVBR", Bool, number(0, 4)}}),
               object(streamProperties, Bytes(40, 0x22)), paddingObject(200)});
}

// The stored size includes the header's first 30 bytes, so it is also the offset of the data
// object.
std::uint64_t headerSize(const Bytes& file) { return readNumber(file, 16, 8); }

Bytes body(const Bytes& file) {
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(headerSize(file)), file.end());
}

std::vector<std::string> objectKinds(const Bytes& file) {
  std::vector<std::string> kinds;
  const std::uint64_t end = headerSize(file);
  // guidText() writes upper-case digits like the id constants, so the results can be compared with
  // them as strings.
  for (std::size_t at = 30; at + 24 <= end; at += readNumber(file, at + 16, 8)) kinds.push_back(guidText(file, at));
  return kinds;
}

Bytes findObject(const Bytes& file, const char* guidText) {
  const std::uint64_t end = headerSize(file);
  // Compared as bytes, so the case of the digits in the text does not matter. The parameter hides
  // the function guidText() here.
  const Bytes kind = guid(guidText);
  for (std::size_t at = 30; at + 24 <= end; at += readNumber(file, at + 16, 8))
    if (std::equal(kind.begin(), kind.end(), file.begin() + static_cast<std::ptrdiff_t>(at)))
      return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + readNumber(file, at + 16, 8)));
  return {};
}

std::vector<std::string> mutagenAttributes(const std::string& path) {
  std::string output;
  // With "-c" the path arrives as sys.argv[1]. repr() escapes line breaks within a value, which
  // keeps one attribute to one line for the splitting below.
  runProgram({mutagenPython, "-c",
              "import sys\nfrom mutagen.asf import ASF\n"
              "for key, value in ASF(sys.argv[1]).tags:\n"
              "    print(repr((key, type(value).__name__, value.value, value.language, value.stream)))",
              path},
             &output);
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Makes the result independent of the order in which the attributes are stored.
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace asf
