// The 128-byte ID3v1 tag at the end of an audio file, read only.
#pragma once

#include <cstdint>
#include <string>

class TID3v1 {
public:
  TID3v1() { ResetData(); }

  void ResetData();
  // True when the last 128 bytes of the file could be read, whether or not they are a tag.
  bool ReadTag(const std::string& fileName);

  bool Exists() const { return exists_; }
  // 1 = ID3v1.0, 2 = ID3v1.1.
  std::uint8_t TagVersion() const { return tagVersion_; }
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  const std::string& Year() const { return year_; }
  const std::string& Comment() const { return comment_; }
  // ID3v1.1 only; 0 when none.
  std::uint8_t Track() const { return track_; }
  std::uint8_t GenreIndex() const { return genreIndex_; }

private:
  bool exists_ = false;
  std::uint8_t tagVersion_ = 1;
  std::string title_;
  std::string artist_;
  std::string album_;
  std::string year_;
  std::string comment_;
  std::uint8_t track_ = 0;
  std::uint8_t genreIndex_ = 255;
};
