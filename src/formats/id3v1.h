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

  bool Exists = false;
  std::uint8_t TagVersion = 1;  // 1 = ID3v1.0, 2 = ID3v1.1
  std::string Title;
  std::string Artist;
  std::string Album;
  std::string Year;
  std::string Comment;
  std::uint8_t Track = 0;
  std::uint8_t GenreIndex = 255;
};
