/*
 * Reads an ID3v2 tag into the object's fields in two stages. ReadTag first checks the header and
 * its size against the room, then walks the frames and stores the raw content of the chosen ones
 * in the slots of an ID3v2TagInfo. Once the walk is over, deriveFields decodes the slots, so that
 * a fallback such as original artist for artist does not depend on the order of frames. Album
 * artist and disc have no slot and are decoded during the walk.
 */
#include "formats/id3v2/id3v2.h"

#include <algorithm>
#include <cstring>

#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/id3v2/id3v2text.h"
#include "platform/text.h"
#include "formats/common/audiotag.h"

namespace {

// A slot's first byte is the text encoding and the rest is the text; an empty slot means that no
// frame filled it.
std::string slotText(const ID3v2TagInfo& info, std::size_t slot) {
  const std::string& content = info.frames[slot];
  if (content.empty()) return {};
  return decodeText(static_cast<unsigned char>(content[0]), std::string_view(content).substr(1));
}

std::string firstNonEmpty(std::string first, std::string second) {
  return first.empty() ? second : first;
}

// The first four characters.
std::string yearOfTime(const std::string& time) {
  std::size_t end = 0;
  // Counts UTF-8 characters, not bytes: the inner loop takes the continuation bytes (10xxxxxx)
  // along, so the cut never splits a character. "2004-05-12" gives "2004", and a shorter text is
  // returned whole.
  for (int characters = 0; characters < 4 && end < time.size(); ++characters)
    do ++end;
    while (end < time.size() && (static_cast<unsigned char>(time[end]) & 0xC0) == 0x80);
  return time.substr(0, end);
}

// The reader's view of the walker's current frame, read no further than that view needs.
std::optional<std::string> frameBuffer(FrameWalker& walker, const FrameHeader& frame, bool tagUnsynchronised) {
  if (framePassedOver(walker.version(), frame)) return std::nullopt;
  const auto content = walker.content(contentBytesFor(walker.version(), frame, tagUnsynchronised, frameBufferSize));
  if (!content) return std::nullopt;
  // The overload that interprets the bytes is also used when frames are collected for a save,
  // which keeps both sides' choice of the shown comment and URL the same.
  return frameBuffer(walker.version(), frame, *content, tagUnsynchronised);
}

}  // namespace

void TID3v2::ResetData() {
  exists_ = false;
  readFailed_ = false;
  tagVersion_ = 0;
  tagSize_ = 0;
  track_ = 0;
  for (std::string* text : {&title_, &artist_, &album_, &trackText_, &year_, &genre_, &comment_,
                            &composer_, &encodedBy_, &copyright_, &language_, &url_, &albumArtist_, &disc_,
                            &trackTotal_})
    text->clear();
  // Replacements set for one file must not reach the next file read into the same object.
  replacedFrames_.clear();
  repeatedSideFrames_.clear();
}

bool TID3v2::LoadTagHeader(const std::string& fileName, ID3v2TagInfo& info, const ID3v2Location& location) {
  InputFile file;
  if (!file.open(fileName)) return false;
  info.start = location.start;
  // A start beyond the end of the file gives a room of 0 instead of a negative one, and a chunk
  // that claims more than the file holds is cut to what is there.
  const std::int64_t rest = std::max<std::int64_t>(file.size() - location.start, 0);
  info.room = std::min(rest, location.room.value_or(rest));
  // A chunk too small for a tag header holds no tag.
  if (location.room && info.room < static_cast<std::int64_t>(info.header.size())) {
    // The zeroed header cannot match "ID3", so ReadTag reports a successful read without a tag.
    // Without a given room, a file this short is a failure instead.
    info.header = {};
    return true;
  }
  return info.room >= static_cast<std::int64_t>(info.header.size()) &&
         file.readAt(location.start, info.header.data(), static_cast<std::int32_t>(info.header.size()));
}

std::int32_t TID3v2::FullTagSize(const ID3v2TagInfo& info) {
  if (std::memcmp(info.header.data(), "ID3", 3) != 0) return 0;
  // The stored size has 7 bits per byte and leaves out the 10-byte header: the bytes 0, 0, 2, 1
  // mean 257, so the tag takes 267 bytes, or 277 with a footer.
  std::int64_t size = std::int64_t{syncsafeNumber(info.header.data() + 6)} + 10;
  if (info.header[5] & headerFooter) size += 10;
  return size > info.room ? 0 : static_cast<std::int32_t>(size);
}

bool TID3v2::ReadTag(const std::string& fileName, const ID3v2Location& location) {
  ResetData();
  ID3v2TagInfo info;
  if (!LoadTagHeader(fileName, info, location)) return false;
  if (std::memcmp(info.header.data(), "ID3", 3) != 0) return true;
  exists_ = true;
  tagVersion_ = info.header[3];
  tagSize_ = FullTagSize(info);
  // Such a tag still counts as existing, with its version set, but its text fields stay empty.
  if (tagVersion_ < 2 || tagVersion_ > 4 || tagSize_ == 0) return true;

  FrameWalker walker(info, tagSize_, TagReading::frameByFrame);
  if (walker.open(fileName)) {
    const bool tagUnsynchronised = info.header[5] & headerUnsynchronised;
    FrameHeader frame;
    while (walker.next(frame)) {
      const auto slot = frameSlot(frame.identifier, tagVersion_);
      std::string* side = sideText(frame.identifier);
      const auto buffer = frameBuffer(walker, frame, tagUnsynchronised);
      if (side && buffer && static_cast<unsigned char>((*buffer)[0]) <= utf8) {
        // Later frames overwrite earlier ones here. The repetition is noted under the version-2.3
        // identifier, even when the frame was a TP2 or TPA, and only if the earlier text was not
        // empty.
        if (!side->empty()) repeatedSideFrames_.insert(side == &albumArtist_ ? "TPE2" : "TPOS");
        *side = decodeText(static_cast<unsigned char>((*buffer)[0]), std::string_view(*buffer).substr(1));
        continue;
      }
      if (!slot || !buffer || static_cast<unsigned char>((*buffer)[0]) > utf8) continue;
      const bool described = *slot == slotComment || *slot == slotURL;
      // A tag may hold several comments and URLs with different descriptions, so a later one has
      // to win against the one already in the slot. In the other slots the last usable frame
      // simply wins.
      if (described && !replacesShownFrame(info.frames[*slot], *buffer, *slot)) continue;
      info.frames[*slot] = *buffer;
    }
  }
  readFailed_ = walker.failed();
  // Runs after a read error too, so the frames found until then are still shown.
  deriveFields(info);
  return true;
}

// The pointer leads into this object: ReadTag writes through it and compares it with the address
// of albumArtist_ to tell the two fields apart.
std::string* TID3v2::sideText(std::string_view identifier) {
  if (identifier == "TPE2" || identifier == "TP2") return &albumArtist_;
  if (identifier == "TPOS" || identifier == "TPA") return &disc_;
  return nullptr;
}

audiotag id3v2PanelFields(const TID3v2& id3v2) {
  audiotag tag;
  tag.Title = id3v2.Title();
  tag.Artist = id3v2.Artist();
  tag.Album = id3v2.Album();
  // Built from the number, not from TrackText(), so the panel does not get the frame's raw text.
  tag.Track = trackText(id3v2.Track());
  tag.Year = id3v2.Year();
  tag.Genre = id3v2.Genre();
  tag.Comment = id3v2.Comment();
  tag.Copyright = id3v2.Copyright();
  return tag;
}

// Needs tagVersion_ to be set already, because genreText treats bare keywords differently by
// version.
void TID3v2::deriveFields(const ID3v2TagInfo& info) {
  title_ = firstNonEmpty(slotText(info, slotTitle), slotText(info, slotContentGroup));
  artist_ = firstNonEmpty(slotText(info, slotArtist), slotText(info, slotOriginalArtist));
  album_ = firstNonEmpty(slotText(info, slotAlbum), slotText(info, slotOriginalAlbum));
  trackText_ = slotText(info, slotTrack);
  track_ = static_cast<std::uint16_t>(trackNumberOfTagText(trackText_));
  year_ = firstNonEmpty(slotText(info, slotYear), yearOfTime(slotText(info, slotRecordingTime)));
  genre_ = genreText(slotText(info, slotGenre), tagVersion_);
  // Comment and URL frames carry a description ahead of their text, so slotText, which decodes all
  // that follows the encoding byte, would not do for them.
  comment_ = textBehindDescription(info.frames[slotComment], slotComment);
  composer_ = slotText(info, slotComposer);
  encodedBy_ = slotText(info, slotEncodedBy);
  copyright_ = slotText(info, slotCopyright);
  language_ = slotText(info, slotLanguage);
  url_ = textBehindDescription(info.frames[slotURL], slotURL);
}
