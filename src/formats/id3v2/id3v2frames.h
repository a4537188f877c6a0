// What the reading and writing sides of TID3v2 share: the frame table, the frame walk over a
// tag's bytes and the undoing of unsynchronisation.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "formats/id3v2/id3v2.h"
#include "platform/files.h"
#include "platform/byteorder.h"

// Slots of the frame table, in the order frames are written.
enum FrameSlot : std::size_t {
  slotTitle, slotArtist, slotAlbum, slotTrack, slotYear, slotGenre, slotComment, slotComposer,
  slotEncodedBy, slotCopyright, slotLanguage, slotURL, slotRecordingTime, slotOriginalArtist,
  slotContentGroup, slotOriginalAlbum
};

// Identifiers of the slots: four letters for versions 3 and 4, three for version 2.
extern const std::array<const char*, ID3v2SlotCount> FrameIdentifiers;
extern const std::array<const char*, ID3v2SlotCount> FrameIdentifiersV22;

// The slot an identifier feeds in a tag of the given major version, or nothing.
std::optional<std::size_t> frameSlot(std::string_view identifier, int version);

// A version-3 frame: identifier, content size, the two flag bytes, content.
std::string frameBytes(std::string_view identifier, unsigned char status, unsigned char format,
                       std::string_view content);

// Syncsafe number of four bytes; each byte counts whole, as readers of the tag header do.
std::uint32_t syncsafeNumber(const unsigned char* bytes);
// Every FF 00 turned back into FF.
std::string removeUnsynchronisation(std::string_view bytes);

constexpr unsigned char headerUnsynchronised = 0x80;
constexpr unsigned char headerExtended = 0x40;
constexpr unsigned char headerFooter = 0x10;

// Format flags (second flag byte) of version-3 and version-4 frames.
constexpr unsigned char v23Compressed = 0x80, v23Encrypted = 0x40, v23Grouped = 0x20;
constexpr unsigned char v24Grouped = 0x40, v24Compressed = 0x08, v24Encrypted = 0x04,
                        v24Unsynchronised = 0x02, v24DataLength = 0x01;

struct FrameHeader {
  std::string identifier;
  unsigned char status = 0;  // first flag byte
  unsigned char format = 0;  // second flag byte
  std::uint32_t size = 0;
};

// The content of a version-4 frame split into the fields its flags put in front of the data
// (in file order: group, encryption method, data length), with unsynchronisation undone.
struct V24Content {
  std::string group;
  std::string method;
  std::optional<std::uint32_t> dataLength;
  std::string data;
};
// Nothing when the content is too short for the fields its flags announce.
std::optional<V24Content> splitV24Content(std::string_view content, unsigned char format,
                                          bool unsynchronised);

// The reader looks at no more than this many bytes of a frame's data.
constexpr std::uint32_t frameBufferSize = 500;

// True when the reader passes the frame over: compressed or encrypted.
bool framePassedOver(int version, const FrameHeader& frame);
// How many bytes of a frame's content hold at least dataBytes bytes of its data.
std::uint32_t contentBytesFor(int version, const FrameHeader& frame, bool tagUnsynchronised,
                              std::uint32_t dataBytes);
// The data of a frame's content (or of its first bytes) as the reader takes it: without the
// version-3 group byte or the version-4 fields in front, unsynchronisation undone. Nothing when the
// frame is passed over or its content is too short for the fields its flags announce.
std::optional<std::string> frameData(int version, const FrameHeader& frame, std::string_view content,
                                     bool tagUnsynchronised);
// What the reader sees of a frame: the first frameBufferSize bytes of its data, zero-filled to that
// size; nothing when the frame is passed over or too short.
std::optional<std::string> frameBuffer(int version, const FrameHeader& frame, std::string_view content,
                                       bool tagUnsynchronised);

// How much of the tag a walker brings into memory when it opens the file.
enum class TagReading {
  // Each frame header and content read when asked: for a reader that looks at the first bytes of
  // the frames and passes over the pictures.
  frameByFrame,
  // The tag in one read, walked in memory: for a reader of every frame whole.
  whole,
};

// Walks the frames of a tag whose header is in info: from behind the header (and an extended
// header) while the position is inside the tag and its room in the file. Positions count from the
// tag's start. A tag of version 2 or 3 marked as
// unsynchronised is read whole and walked with the unsynchronisation undone.
class FrameWalker {
public:
  FrameWalker(const ID3v2TagInfo& info, std::int32_t tagSize, TagReading reading);
  bool open(const std::string& fileName);
  int version() const { return version_; }
  // Next frame; false at the end of the frames or on an error (failed() tells them apart).
  bool next(FrameHeader& frame);
  // The first min(size, maxBytes) bytes of the current frame's content, valid until the walker
  // moves on; nothing when they cannot be read, which ends the walk.
  std::optional<std::string_view> content(std::uint32_t maxBytes);
  // True when a read error, not the tag's own layout, ended the walk.
  bool failed() const { return failed_; }

private:
  // Room for bytes read from the file, not cleared before they are read into it. The tags most
  // taggers write, and the frames of any, fit in place and need no allocation.
  class ReadBuffer {
  public:
    char* room(std::size_t size);

  private:
    std::array<char, 8192> inPlace_;
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
  };

  // The bytes at position of the tag's source, fewer at its end; nothing on a read error.
  std::optional<std::string_view> bytesAt(std::int64_t position, std::int64_t count);
  // Up to count bytes at position of the file, read into buffer; nothing on a read error.
  std::optional<std::string_view> readFile(std::int64_t position, std::int64_t count, ReadBuffer& buffer);
  std::int64_t sourceSize() const;

  const ID3v2TagInfo& info_;
  int version_;
  TagReading reading_;
  std::int64_t limit_;
  std::int64_t position_ = 10;
  std::int64_t contentPosition_ = 0;
  std::uint32_t contentSize_ = 0;
  InputFile file_;
  // The first bytes of the file, read when it was opened; what lies behind them is read from the
  // file. For an unsynchronised tag: the whole tag with the unsynchronisation undone, standing for
  // the file.
  std::string_view held_;
  bool heldIsSource_ = false;
  ReadBuffer heldBytes_;
  std::string unsynchronisedTag_;
  ReadBuffer lastRead_;  // the bytes last read from the file behind the held ones
  bool failed_ = false;
};
