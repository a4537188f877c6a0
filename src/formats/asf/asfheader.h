// The header of an ASF file (.wma) held in memory: its objects, and the file-level attributes kept
// in the content description, the extended content description and the metadata library. Rebuilding
// it applies the attributes' changes; every object that holds no changed attribute stays byte for byte.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/common/audioregion.h"
#include "platform/byteorder.h"

class InputFile;

// Attribute types as the metadata editor presents them.
enum WMT_ATTR_DATATYPE : std::uint16_t {
  WMT_TYPE_DWORD = 0,
  WMT_TYPE_STRING = 1,
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,
  WMT_TYPE_QWORD = 4,
  WMT_TYPE_WORD = 5,
  WMT_TYPE_GUID = 6,
};

// The Data object behind the header: its packets are the audio. All behind the header when no Data
// object of a size that fits the file follows it. Nothing when the header's own size cannot be read.
std::optional<AudioRegion> asfAudioRegion(InputFile& file);

class AsfHeader {
public:
  // Where an attribute lives in the file; computed ones are derived from other objects and read-only.
  enum class Home { ContentDescription, ExtendedContent, MetadataLibrary, Computed };

  struct Attribute {
    std::u16string name;
    WMT_ATTR_DATATYPE type = WMT_TYPE_STRING;
    // The value as presented: a BOOL is 4 bytes, a string is UTF-16LE as stored.
    ByteBuffer value;
    std::uint16_t language = 0;
    Home home = Home::ExtendedContent;
    // The type code in the file; differs from the presented type only for codes the editor does not know.
    std::uint16_t fileType = 0;
  };

  // Reads and checks the header at the start of the file; nothing when it is not a sound ASF header.
  static std::optional<AsfHeader> read(InputFile& file);

  std::int32_t size() const { return static_cast<std::int32_t>(bytes_.size()); }
  const ByteBuffer& bytes() const { return bytes_; }
  const std::vector<Attribute>& attributes() const { return attributes_; }
  bool changed() const;
  // Indices of the attributes of that name, compared without regard to the case of a-z, in one
  // language or (nullptr) in any.
  std::vector<std::size_t> indicesOf(const std::u16string& name, const std::uint16_t* language) const;

  // Changes fail (false, nothing) for computed attributes, unknown types and values of the wrong size.
  bool modify(std::size_t index, WMT_ATTR_DATATYPE type, std::uint16_t language,
              ByteBuffer value);
  std::optional<std::size_t> add(std::u16string name, WMT_ATTR_DATATYPE type, std::uint16_t language,
                                 ByteBuffer value);
  bool remove(std::size_t index);

  // The header with the changes, for a file with bodySize bytes after the header. It keeps the old size
  // when padding (top-level or inside the header extension) can absorb the difference; otherwise its
  // padding is replaced by 1 KiB of fresh padding and the file size in the file properties changes with
  // the header. Nothing when the result
  // would not fit the file model.
  std::optional<ByteBuffer> build(std::int64_t bodySize) const;

private:
  struct ObjectSpan {
    std::int32_t offset = 0;
    std::int32_t size = 0;
  };
  static constexpr int homeCount = 3;

  bool parseObjects();
  bool parseContentDescription(const ObjectSpan& object);
  bool parseExtendedContent(const ObjectSpan& object);
  bool parseHeaderExtension(const ObjectSpan& object);
  bool parseMetadataLibrary(const ObjectSpan& object);
  void addComputedAttributes(bool isProtected);
  Home placement(const Attribute& attribute, const Attribute* current) const;
  void touch(Home home);
  bool touched(Home home) const;

  std::optional<ByteBuffer> contentDescriptionObject() const;
  std::optional<ByteBuffer> extendedContentObject() const;
  std::optional<ByteBuffer> metadataLibraryObject() const;
  bool extensionHasPadding() const;
  ByteBuffer headerExtensionObject(const std::optional<ByteBuffer>& library,
                                                  std::size_t paddingSize) const;

  ByteBuffer bytes_;
  std::vector<ObjectSpan> objects_;
  int fileProperties_ = -1;
  int contentDescription_ = -1;
  int extendedContent_ = -1;
  int headerExtension_ = -1;
  std::vector<ObjectSpan> extensionObjects_;  // inside the header extension
  int metadataLibrary_ = -1;                  // index into extensionObjects_
  std::vector<ByteBuffer> streamLibraryRecords_;  // records of single streams, as read
  std::vector<Attribute> attributes_;
  std::array<bool, homeCount> touched_{};
};
