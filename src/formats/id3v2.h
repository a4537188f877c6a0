// The ID3v2 tag at the start of an audio file: read (versions 2.2, 2.3, 2.4).
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Number of frame kinds the tag knows; their identifiers are in id3v2frames.h.
constexpr std::size_t ID3v2SlotCount = 16;

// The working record of one read, write or strip of a tag.
struct TagInfo {
  std::array<unsigned char, 10> header{};  // the tag header as it lies at offset 0
  std::int32_t fileSize = 0;
  // Per slot of the frame table: reading, the content of the frame that filled the slot.
  std::array<std::string, ID3v2SlotCount> frames;
};

class TID3v2 {
public:
  TID3v2() { ResetData(); }

  void ResetData();
  // True when the first 10 bytes of the file could be read, whether or not a tag was found.
  bool ReadTag(const std::string& fileName);
  // Reads the 10-byte header at offset 0 and the file size; false when the file cannot be
  // opened or is shorter than 10 bytes.
  static bool LoadTagHeader(const std::string& fileName, TagInfo& info);
  // Full size of the tag, header and footer included; 0 when there is no tag or it does not fit
  // in the file.
  static std::int32_t FullTagSize(const TagInfo& info);

  bool Exists() const { return exists_; }
  std::uint8_t TagVersion() const { return tagVersion_; }
  std::int32_t TagSize() const { return tagSize_; }
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  std::uint16_t Track() const { return track_; }
  const std::string& TrackText() const { return trackText_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Composer() const { return composer_; }
  const std::string& EncodedBy() const { return encodedBy_; }
  const std::string& Copyright() const { return copyright_; }
  const std::string& Language() const { return language_; }
  const std::string& URL() const { return url_; }

private:
  void deriveFields(const TagInfo& info);

  bool exists_ = false;
  std::uint8_t tagVersion_ = 0;
  std::int32_t tagSize_ = 0;
  std::string title_;
  std::string artist_;
  std::string album_;
  std::uint16_t track_ = 0;
  std::string trackText_;
  std::string year_;
  std::string genre_;
  std::string comment_;
  std::string composer_;
  std::string encodedBy_;
  std::string copyright_;
  std::string language_;
  std::string url_;
};
