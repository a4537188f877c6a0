/*
 * Analyses an Ogg Vorbis file and fills the tag fields and play figures of TOggVorbis from it.
 * analyseOggVorbis does the reading: it steps over a leading ID3v2 tag, checks the identification
 * header, lets readComments walk the comment packet, and takes the sample count from the end of
 * the file. ReadFile copies the result into the object, and Duration, BitRate and IsValid are
 * worked out from those copies on each call. ReadFile starts by resetting everything, so fields
 * and replacement comments have to be set after it.
 */
#include "formats/ogg/oggvorbis.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/errors.h"
#include "platform/text.h"
#include "formats/common/audiotag.h"
#include "formats/id3v2/id3v2skip.h"

// A name's index plus one is its slot, and ReadFile picks slots by number, so a change of order
// here has to be matched there.
const std::array<const char*, 9> VorbisFieldNames = {"TITLE", "ARTIST",  "ALBUM",   "TRACKNUMBER", "DATE",
                                                     "GENRE", "COMMENT", "PERFORMER", "DESCRIPTION"};

namespace {

// The last-page search looks at every page start from this many bytes before the end of the file...
constexpr std::int32_t lastPageReach = 12060;
// ...up to this many.
constexpr std::int32_t lastPageNearest = 10;

// Raises for a file that cannot be opened.
bool openOrRaise(const std::string& fileName, InputFile& file) {
  // Cleared first so that a reason left by an earlier call is not reported for this file.
  errno = 0;
  if (file.open(fileName)) return true;
  const int reason = errno;
  std::string message = "Cannot open file \"" + fileName + "\".";
  if (reason != 0) message += std::string(" ") + std::strerror(reason);
  throw VelmoraError(message);
}

// Reads the comment header from the packet reader's position; every length is bounded by the packet.
void readComments(OggPacketReader& packet, OggFileInfo& info, OggReach reach) {
  VorbisTag& tag = info.Comments;
  if (packet.read(tag.ID.data(), 7) != 7 || !isVorbisHeader(tag.ID.data(), 3)) {
    tag.ID = {};
    return;
  }
  info.HasComments = true;
  if (reach == OggReach::headerPages) return;
  // Fields is 0 at first, so the loop is sure to run once, for the vendor string; the count read
  // behind it then extends the loop. A count of 2 gives the rounds 0, 1 and 2. Any return on the
  // way leaves CommentsWhole false.
  for (std::int64_t i = 0; i <= tag.Fields; ++i) {
    std::uint8_t lengthBytes[4];
    if (packet.read(lengthBytes, 4) != 4) return;
    const std::uint32_t length = littleEndian32(lengthBytes);
    char text[VorbisStringBytesRead];
    const std::int32_t kept =
        packet.read(text, static_cast<std::int32_t>(std::min<std::uint32_t>(length, VorbisStringBytesRead)));
    // The rest of a long string is skipped to reach the next length: of 1000 bytes 250 are kept
    // and 750 skipped. A sum short of the length means the packet ended inside the string.
    if (kept + packet.skip(std::int64_t{length} - kept) != std::int64_t{length}) return;
    const std::string trimmed = trimText(std::string_view(text, static_cast<std::size_t>(kept)));
    if (i == 0) {
      tag.FieldData[0] = trimmed;
      std::uint8_t countBytes[4];
      if (packet.read(countBytes, 4) != 4) return;
      tag.Fields = static_cast<std::int32_t>(littleEndian32(countBytes));
      continue;
    }
    // Only the first equals sign divides, so a value may contain more of them. Text without one
    // goes to Others.
    const std::size_t equals = trimmed.find('=');
    const int slot = equals == std::string::npos ? 0 : vorbisFieldSlot(std::string_view(trimmed).substr(0, equals));
    if (slot == 0) {
      info.Others.push_back(trimmed);
      continue;
    }
    // A name that occurs again overwrites the earlier value, so the last one counts.
    tag.FieldData[static_cast<std::size_t>(slot)] = utf8PrefixToAnsi(trimText(std::string_view(trimmed).substr(equals + 1)));
  }
  // A count of 2^31 or more turns negative and ends the loop after the vendor string; this keeps
  // it from passing as whole.
  info.CommentsWhole = tag.Fields >= 0;
}

}  // namespace

int vorbisFieldSlot(std::string_view name) {
  for (std::size_t i = 0; i < VorbisFieldNames.size(); ++i)
    if (equalsIgnoringAsciiCase(name, VorbisFieldNames[i])) return static_cast<int>(i) + 1;
  return 0;
}

// Reads seven bytes, so the caller must supply that many.
bool isVorbisHeader(const std::uint8_t* bytes, std::uint8_t type) {
  return bytes[0] == type && std::memcmp(bytes + 1, "vorbis", 6) == 0;
}

bool analyseOggVorbis(const std::string& fileName, InputFile& file, OggFileInfo& info, OggReach reach) {
  info = OggFileInfo{};
  if (!openOrRaise(fileName, file)) return false;
  info.FileSize = file.size();
  info.ID3v2Size = leadingId3v2Size(file);
  if (!readOggPage(file, info.ID3v2Size, info.FirstPage)) return false;
  // The page starts behind the ID3v2 tag, and its body behind a header whose length varies with
  // the segment table.
  if (file.seek(info.ID3v2Size + info.FirstPage.headerSize()))
    file.read(info.IdentHeader.data(), static_cast<std::int32_t>(info.IdentHeader.size()));
  if (!isVorbisHeader(info.IdentHeader.data(), 1)) return false;
  // The second page follows the first as its segment table says; in the common layout the first
  // page holds just the 30 bytes of the identification header.
  info.SecondPagePos = std::min(info.FirstPage.end(), info.FileSize);
  info.HasSecondPage = readOggPage(file, info.FirstPage.end(), info.SecondPage);
  // Another stream beginning on the second page makes a multiplexed file: its play time is read, its
  // comments are not, and it is not written.
  info.Multiplexed = info.HasSecondPage && (info.SecondPage.serial != info.FirstPage.serial ||
                                            (info.SecondPage.flags & OggFirstPage) != 0);
  if (info.HasSecondPage && !info.Multiplexed) {
    OggPacketReader packet(file, info.SecondPage);
    readComments(packet, info, reach);
  }
  // The search at the end of the file is left out here, so Samples stays 0.
  if (reach == OggReach::headerPages) return true;
  // Low 32 bits of the granule position: the play time the format has always shown.
  info.Samples = static_cast<std::int32_t>(
      lastPageGranule(file, info.FirstPage.serial, lastPageReach + lastPageNearest, lastPageNearest));
  return true;
}

void TOggVorbis::ResetData() {
  fileSize_ = 0;
  readFailed_ = false;
  channels_ = 0;
  sampleRate_ = 0;
  nominalBitRate_ = 0;
  samples_ = 0;
  id3v2Size_ = 0;
  Title.clear();
  Artist.clear();
  Album.clear();
  Track = 0;
  Year.clear();
  Genre.clear();
  Comment.clear();
  Vendor.clear();
  otherComments_.clear();
  replacedComments_.clear();
}

// A false return leaves the object empty. A missing or cut comment header still gives true, with
// what could be read in the fields and ReadFailed set.
bool TOggVorbis::ReadFile(const std::string& fileName) {
  ResetData();
  InputFile file;
  OggFileInfo info;
  if (!analyseOggVorbis(fileName, file, info)) return false;
  readFailed_ = !info.HasComments || !info.CommentsWhole;
  fileSize_ = info.FileSize;
  // The header packet has 7 bytes of type and name and 4 of version, so the channel count is byte
  // 11 and the sample rate starts at 12.
  channels_ = info.IdentHeader[11];
  sampleRate_ = static_cast<std::int32_t>(littleEndian32(&info.IdentHeader[12]));
  samples_ = info.Samples;
  id3v2Size_ = info.ID3v2Size;
  // Zero or less means the encoder gave no nominal bit rate.
  const auto nominal = static_cast<std::int32_t>(littleEndian32(&info.IdentHeader[20]));
  nominalBitRate_ =
      nominal > 0 ? static_cast<std::uint16_t>(static_cast<std::uint32_t>(std::nearbyint(nominal / 1000.0))) : 0;
  const auto& slot = info.Comments.FieldData;
  Title = slot[1];
  // PERFORMER stands in for an empty ARTIST, as DESCRIPTION does below for an empty COMMENT.
  Artist = slot[2].empty() ? slot[8] : slot[2];
  Album = slot[3];
  Track = static_cast<std::uint8_t>(trackNumberOfTagText(slot[4]));
  Year = slot[5];
  Genre = slot[6];
  Comment = slot[7].empty() ? slot[9] : slot[7];
  Vendor = slot[0];
  otherComments_ = info.Others;
  return true;
}

// Others keeps the text as stored, so the conversion to ANSI happens here. Values set with
// SetOtherValue do not show up, as they are held in a separate list.
std::string TOggVorbis::OtherValue(std::string_view name) const {
  for (const std::string& comment : otherComments_) {
    const std::size_t equals = comment.find('=');
    if (equals != std::string::npos && equalsIgnoringAsciiCase(std::string_view(comment).substr(0, equals), name))
      return utf8PrefixToAnsi(trimText(std::string_view(comment).substr(equals + 1)));
  }
  return {};
}

void TOggVorbis::SetOtherValue(std::string_view name, std::string_view value) {
  replacedComments_.emplace_back(name, trimText(value));
}

// Without a positive sample count the time is estimated from the size less the ID3v2 tag. For two
// channels the factor 2 cancels the channel count: 4,000,000 bytes at 128 kbit/s give 250 seconds.
double TOggVorbis::Duration() const {
  if (samples_ > 0) return sampleRate_ > 0 ? static_cast<double>(samples_) / sampleRate_ : 0;
  if (nominalBitRate_ > 0 && channels_ > 0)
    return static_cast<double>(fileSize_ - id3v2Size_) / nominalBitRate_ / channels_ / 125 * 2;
  return 0;
}

// Average in kbit/s, as 125 bytes are 1000 bits: 4,000,000 bytes over 250 seconds give 128. The
// check on the duration prevents a division by zero, and fmod brings the rate into 16 bits before
// the conversion.
std::uint16_t TOggVorbis::BitRate() const {
  const double duration = Duration();
  if (duration <= 0) return 0;
  const double rate = std::nearbyint(static_cast<double>(fileSize_ - id3v2Size_) / duration / 125);
  return static_cast<std::uint16_t>(static_cast<std::uint64_t>(std::fmod(rate, 65536.0)));
}

bool TOggVorbis::IsValid() const {
  return (channels_ == 1 || channels_ == 2) && sampleRate_ > 0 && Duration() > 0.1 && BitRate() != 0;
}
