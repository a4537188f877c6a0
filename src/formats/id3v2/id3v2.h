// The ID3v2 tag at the start of an audio file: read (versions 2.2, 2.3, 2.4), written (version
// 2.3) and stripped.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"

// Number of frame kinds the tag knows; their identifiers are in id3v2frames.h.
constexpr std::size_t ID3v2SlotCount = 16;

// Where a tag lies: at the start of the file, or inside a chunk of a container (WAV, AIFF, DSF),
// whose size bounds it.
struct ID3v2Location {
  std::int64_t start = 0;
  std::optional<std::int64_t> room;  // the bytes the tag may take; the rest of the file when none
};

// The working record of one read, write or strip of a tag.
struct ID3v2TagInfo {
  std::array<unsigned char, 10> header{};  // the tag header as it lies at start
  std::int64_t start = 0;
  std::int64_t room = 0;  // the bytes from start the tag may take
  // Per slot of the frame table: reading, the content of the frame that filled the slot;
  // writing, the content to write (none when empty).
  std::array<std::string, ID3v2SlotCount> frames;
  // Writing: the old tag's frames that are carried over, ready to go behind the written ones.
  std::string keptFrames;
  // Writing: the old tag's COMM and WXXX frame that the reader shows, as version-2.3 content, with
  // the text it shows of them; the save puts its own frame in their place.
  struct ShownFrame {
    std::string content;
    std::string text;
    // Whether kept frames of the kind that the reader sees hold no description, or one: going
    // through the tag, it would show them instead of a frame written before them.
    bool keptPlain = false;
    bool keptDescribed = false;
  };
  ShownFrame shownComment, shownURL;
  bool rebuild = false;       // writing through a copy of the file rather than in place
  std::int32_t padding = 0;   // zero bytes behind the frames; none when not above 0
};

class TID3v2 {
public:
  TID3v2() { ResetData(); }

  void ResetData();
  // True when the first 10 bytes of the location could be read, whether or not a tag was found.
  bool ReadTag(const std::string& fileName, const ID3v2Location& location = {});
  // Reads the 10-byte header at the location and the room behind it; false when the file cannot be
  // opened or the room is shorter than 10 bytes.
  static bool LoadTagHeader(const std::string& fileName, ID3v2TagInfo& info, const ID3v2Location& location = {});
  // Full size of the tag, header and footer included; 0 when there is no tag or it does not fit
  // in its room.
  static std::int32_t FullTagSize(const ID3v2TagInfo& info);

  bool Exists() const { return exists_; }
  // True when a read error cut the last ReadTag short; the fields hold what was found until then.
  bool ReadFailed() const { return readFailed_; }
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
  // Read beside the fields from the TPE2 and TPOS frames, which a save otherwise carries over as
  // they are.
  const std::string& AlbumArtist() const { return albumArtist_; }
  const std::string& Disc() const { return disc_; }

  // The string setters store the value trimmed.
  void SetTitle(std::string_view value);
  void SetArtist(std::string_view value);
  void SetAlbum(std::string_view value);
  void SetTrack(std::uint16_t value) { track_ = value; }
  void SetYear(std::string_view value);
  void SetGenre(std::string_view value);
  void SetComment(std::string_view value);
  void SetCopyright(std::string_view value);
  void SetComposer(std::string_view value);
  // Set, the frame replaces the old tag's frames of its identifier on the next save; set empty, it
  // removes them. ReadTag forgets what was set.
  void SetAlbumArtist(std::string_view value);
  void SetDisc(std::string_view value);
  // Written behind the track number in TRCK ("3/12"); ReadTag leaves it empty, so that a save of
  // what was read writes the number alone.
  void SetTrackTotal(std::string_view value);

  // Writes the fields as the file's tag (version 2.3), in place when the old tag has room and is
  // at most 4096 bytes, else through a copy of the file. On failure the file is as it was.
  // The picture edit applies to the APIC frames carried over.
  bool SaveTag(const std::string& fileName, const PictureEdit& pictures = {});
  // Writes the tag of info's frames (the slots', then the kept ones) in place of the file's, in place
  // or through a copy as SaveTag does; info holds the old header and file size.
  static bool WriteTag(const std::string& fileName, ID3v2TagInfo& info);
  // Cuts the tag off the file; false when it has none or on failure, which leaves it as it was.
  bool RemoveTag(const std::string& fileName);
  // Sizes, rebuild decision and padding of the tag whose frames are in info; puts its header in
  // place of the old one.
  static void PrepareHeader(ID3v2TagInfo& info);
  // The bytes of the tag of info's frames, its header prepared: of the old tag's size unless
  // info.rebuild. None when it is too large for an ID3v2 tag.
  static std::optional<std::string> TagBytes(ID3v2TagInfo& info);
  // Writes a tag of the old tag's size over it, putting the old bytes back when that fails.
  static bool OverwriteTag(const std::string& fileName, std::string_view tag);
  // Replaces the file with the new tag (none: no tag) followed by what lies behind the old tag.
  static bool RewriteFile(const std::string& fileName, std::optional<std::string_view> tag);

private:
  void deriveFields(const ID3v2TagInfo& info);
  void fillFrames(ID3v2TagInfo& info) const;
  // The field a frame outside the slots is read into (TPE2, TPOS and their version-2 names), or none.
  std::string* sideText(std::string_view identifier);

  bool exists_ = false;
  bool readFailed_ = false;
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
  std::string albumArtist_;
  std::string disc_;
  std::string trackTotal_;
  std::map<std::string, std::string, std::less<>> replacedFrames_;  // identifier: text
  // Version-2.3 identifiers of the side frames the last read found more than once.
  std::set<std::string, std::less<>> repeatedSideFrames_;
};

// The panel's eight fields of the tag last read.
audiotag id3v2PanelFields(const TID3v2& id3v2);
