// Small ASF files (.wma) built in code: a header of chosen objects followed by a data object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testfiles.h"

namespace asf {

// Object GUIDs in their text form.
namespace id {
extern const char* const fileProperties;
extern const char* const contentDescription;
extern const char* const extendedContent;
extern const char* const headerExtension;
extern const char* const metadataLibrary;
extern const char* const padding;
extern const char* const contentEncryption;
}  // namespace id

// File type codes of descriptors and library records.
enum FileType : std::uint16_t { String = 0, Binary = 1, Bool = 2, Dword = 3, Qword = 4, Word = 5, Guid = 6 };

struct Descriptor {
  std::u16string name;
  std::uint16_t type;
  Bytes value;
};

struct LibraryRecord {
  std::uint16_t language;
  std::uint16_t stream;
  std::u16string name;
  std::uint16_t type;
  Bytes value;
};

Bytes guid(const char* text);
Bytes object(const char* guidText, const Bytes& body);
// Play duration in 100 ns units, preroll in milliseconds.
Bytes fileProperties(std::uint64_t playDuration = 30'000'000, std::uint64_t preroll = 0,
                     std::uint32_t maxBitrate = 64'000, std::uint32_t flags = 2);
Bytes contentDescription(const std::u16string& title, const std::u16string& author,
                         const std::u16string& copyright = u"", const std::u16string& description = u"",
                         const std::u16string& rating = u"");
Bytes extendedContent(const std::vector<Descriptor>& descriptors);
Bytes metadataLibrary(const std::vector<LibraryRecord>& records);
Bytes headerExtension(const std::vector<Bytes>& objects);
Bytes paddingObject(std::size_t size);

// UTF-16LE with a terminating null, as strings are stored.
Bytes text(const std::u16string& value);
Bytes number(std::uint64_t value, int byteCount);

// A whole file: header of these objects (its size and count, and the file size in the file
// properties, filled in) and a data object of fixed bytes.
Bytes file(const std::vector<Bytes>& headerObjects);
// A typical file: file properties, content description, extended content description, padding.
Bytes typicalFile();

std::uint64_t headerSize(const Bytes& file);
// Everything from the data object on.
Bytes body(const Bytes& file);
// The top-level header objects' GUID texts, in order.
std::vector<std::string> objectKinds(const Bytes& file);
// The bytes of the first top-level header object of that kind; empty when there is none.
Bytes findObject(const Bytes& file, const char* guidText);

// Every attribute as mutagen reads it: name, type, value, language and stream, one per line, sorted.
std::vector<std::string> mutagenAttributes(const std::string& path);

}  // namespace asf
