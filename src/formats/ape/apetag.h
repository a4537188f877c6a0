// The APE tag at the end of an audio file: read (versions 1000 and 2000), written (version 1000)
// and stripped, together with an ID3v1 tag behind it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/ape/apeitems.h"
#include "formats/common/picture.h"

class TAPEtag {
public:
  TAPEtag() { ResetData(); }

  void ResetData();
  // True when the footer area could be read, whether or not a tag was there.
  bool ReadTag(const std::string& fileName);
  // Replaces any APE tag (and an ID3v1 tag behind it) with a version-1000 tag of the fields.
  // Items of keys other than the eight are kept, behind the written ones. On failure the file
  // is left as it was. The picture edit applies to the cover items kept.
  bool SaveTag(const std::string& fileName, const PictureEdit& pictures = {});
  // Strips the APE tag, its header and an ID3v1 tag behind it.
  bool RemoveTag(const std::string& fileName);
  // The items of the file's tag as they lie between header and footer, and their count; false when
  // there is no tag or its items cannot be read.
  static bool ReadItemBytes(const std::string& fileName, std::string& items, std::uint32_t& count);
  // The items of the file's tag; none (version 0) when it has no tag. Nothing when the footer cannot
  // be read or the tag's size does not fit the file.
  static std::optional<ApeTagItems> ReadItems(const std::string& fileName);
  // Replaces any APE tag (and an ID3v1 tag behind it) with a version-1000 tag of the items the edit
  // makes of the file's own, which it is given only when they fill the tag exactly. An edit that
  // returns false refuses the save. On failure the file is left as it was.
  static bool RewriteItems(const std::string& fileName, const std::function<bool(ApeTagItems&)>& edit);

  bool Exists() const { return exists_; }
  // True when the last ReadTag could not walk every item the footer counts: fields saved from that
  // reading could lose some.
  bool ReadFailed() const { return readFailed_; }
  std::int32_t TagVersion() const { return tagVersion_; }
  std::int32_t TagSize() const { return tagSize_; }
  const std::string& Title() const { return title_; }
  const std::string& Artist() const { return artist_; }
  const std::string& Album() const { return album_; }
  std::uint8_t Track() const { return track_; }
  const std::string& Year() const { return year_; }
  const std::string& Genre() const { return genre_; }
  const std::string& Comment() const { return comment_; }
  const std::string& Copyright() const { return copyright_; }

  // String setters store the value trimmed.
  void SetTitle(std::string_view value);
  void SetArtist(std::string_view value);
  void SetAlbum(std::string_view value);
  void SetTrack(std::uint8_t value) { track_ = value; }
  void SetYear(std::string_view value);
  void SetGenre(std::string_view value);
  void SetComment(std::string_view value);
  void SetCopyright(std::string_view value);

private:
  bool exists_ = false;
  bool readFailed_ = false;
  std::int32_t tagVersion_ = 0;
  std::int32_t tagSize_ = 0;
  std::string title_;
  std::string artist_;
  std::string album_;
  std::uint8_t track_ = 0;
  std::string year_;
  std::string genre_;
  std::string comment_;
  std::string copyright_;
};
