// Ogg Vorbis files: stream analysis (play time, bit rate), the Vorbis comment header read into the
// tag fields, and the comment header written back.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/ogg/oggpages.h"
#include "formats/ogg/vorbiscomments.h"
#include "formats/common/picture.h"

// The nine comment names known, in writing order; the last two only stand in for empty fields.
extern const std::array<const char*, 9> VorbisFieldNames;
// The slot (1 to 9) of one of the nine names, letter case aside; 0 for another name.
int vorbisFieldSlot(std::string_view name);
// The bytes of a comment string the fields are read from.
constexpr std::int32_t VorbisStringBytesRead = 250;

// Contents of a comment header: slot 0 the vendor string, slots 1 to 9 the values of the nine names.
struct VorbisTag {
  std::array<std::uint8_t, 7> ID{};
  std::int32_t Fields = 0;
  std::array<std::string, 10> FieldData;
};

// Working record of one analysis.
struct OggFileInfo {
  OggPage FirstPage;
  OggPage SecondPage;
  bool HasSecondPage = false;
  bool Multiplexed = false;       // another logical stream begins on the second page
  std::array<std::uint8_t, 30> IdentHeader{};
  VorbisTag Comments;
  bool HasComments = false;       // the comment header was there
  bool CommentsWhole = false;     // and every string its count announces lies inside it
  std::vector<std::string> Others;  // the comments of other names than the nine: their first bytes, trimmed
  std::int64_t FileSize = 0;
  std::int32_t Samples = 0;
  std::int32_t ID3v2Size = 0;
  std::int64_t SecondPagePos = 0;
};

class TOggVorbis {
public:
  TOggVorbis() { ResetData(); }

  void ResetData();
  // True when the first page and the identification header were found, also without a comment
  // header. A file that cannot be opened raises VelmoraError.
  bool ReadFile(const std::string& fileName);
  double Duration() const;
  std::uint16_t BitRate() const;
  bool IsValid() const;
  // True when the last ReadFile did not read a whole comment header (every Vorbis stream has one,
  // so its absence is a read cut short too): fields saved from that reading would lose some.
  bool ReadFailed() const { return readFailed_; }

  // Writes the tag fields into the comment header; comments of other names stay behind them.
  // False, with the file untouched, when the file is not an Ogg Vorbis stream it understands.
  // The picture edit applies to the METADATA_BLOCK_PICTURE comments kept.
  bool SaveTag(const std::string& fileName, const PictureEdit& pictures = {});
  // Leaves the vendor string and no comment at all; false, with the file untouched, as for SaveTag.
  bool RemoveTag(const std::string& fileName);

  std::int64_t FileSize() const { return fileSize_; }
  std::uint8_t Channels() const { return channels_; }
  std::int32_t SampleRate() const { return sampleRate_; }
  std::uint16_t NominalBitRate() const { return nominalBitRate_; }
  std::int32_t Samples() const { return samples_; }
  std::int32_t ID3v2Size() const { return id3v2Size_; }

  // The value of the first comment of another name than the nine (letter case aside); empty when
  // there is none.
  std::string OtherValue(std::string_view name) const;
  // Set, the comment replaces the first of its name in place on the next save, and further ones of
  // that name go; without one it goes behind the others. Set empty, every comment of the name goes.
  // ReadFile forgets what was set.
  void SetOtherValue(std::string_view name, std::string_view value);

  // The tag fields, assigned directly by the caller before a save.
  std::string Title;
  std::string Artist;
  std::string Album;
  std::uint16_t Track = 0;
  std::string Year;
  std::string Genre;
  std::string Comment;
  std::string Vendor;

private:
  std::int64_t fileSize_ = 0;
  std::uint8_t channels_ = 0;
  std::int32_t sampleRate_ = 0;
  std::uint16_t nominalBitRate_ = 0;
  std::int32_t samples_ = 0;
  std::int32_t id3v2Size_ = 0;
  bool readFailed_ = false;
  std::vector<std::string> otherComments_;  // "NAME=value", as read
  std::vector<std::pair<std::string, std::string>> replacedComments_;
};

// How far an analysis reads: to the last page for the play time and the comments' fields, or the
// header pages alone, whose comments the caller reads itself (the whole tag).
enum class OggReach { wholeStream, headerPages };

// The analysis shared by reading and writing: opens the file into file (raising VelmoraError when
// it cannot be opened) and fills info; false when it is not an Ogg Vorbis stream.
bool analyseOggVorbis(const std::string& fileName, InputFile& file, OggFileInfo& info,
                      OggReach reach = OggReach::wholeStream);

// Rewrites the comment header with what change makes of its comments (the vendor string, every
// comment, and the framing byte with whatever follows it in trailing): on the second page when it
// fits there, else over pages laid out afresh. False, the file untouched, when the header is not
// read whole with its framing bit, or another stream is multiplexed with it; a file that cannot be
// opened raises VelmoraError.
bool rewriteOggVorbisComments(const std::string& fileName, const std::function<void(VorbisComments&)>& change);

// True when the 7 bytes begin a Vorbis header packet of the type (1, 3 or 5).
bool isVorbisHeader(const std::uint8_t* bytes, std::uint8_t type);
