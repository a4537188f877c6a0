#include <cstring>
#include <limits>

#include "formats/common/extendedtag.h"
#include "formats/id3v2/genres.h"
#include "formats/id3v2/id3v2.h"
#include "formats/id3v2/id3v2convert.h"
#include "formats/id3v2/id3v2fields.h"
#include "formats/id3v2/id3v2frames.h"
#include "formats/id3v2/id3v2pictures.h"
#include "formats/id3v2/id3v2text.h"
#include "platform/text.h"

namespace {

// The largest tag a syncsafe size can describe.
constexpr std::int64_t largestTag = 0x0FFFFFFF + 10;

// An old tag that has room is overwritten in place only up to this size; a rebuilt tag is padded
// up to it.
constexpr std::int32_t paddedTagSize = 4096;

std::string encodedText(const std::string& text) { return textFrameData({text}); }

// The description of a shown COMM (behind encoding and language) or WXXX (behind the encoding).
std::u16string shownDescription(const std::string& content, std::size_t from) {
  if (content.size() < from) return {};
  const auto encoding = static_cast<unsigned char>(content[0]);
  const std::string_view rest = std::string_view(content).substr(from);
  const std::size_t end = descriptionEnd(encoding, rest);
  return end == 0 ? std::u16string() : textUnits(encoding, rest.substr(0, end - terminator(encoding).size()));
}

std::string commentFrame(const std::string& language, std::u16string_view description, std::u16string_view units) {
  const unsigned char encoding = fitsLatin1(units) && fitsLatin1(description) ? latin1 : utf16;
  return static_cast<char>(encoding) + language + encodeUnits(encoding, description) + terminator(encoding) +
         encodeUnits(encoding, units);
}

// The comment in the place of the COMM frame the reader showed: that frame as it was while the text
// is unchanged, else the new text under its language and description (eng and none without one).
// A description that would push the text past what the reader sees of a frame is dropped, since
// the typed comment matters more than its label.
std::string commentContent(const std::string& comment, const ID3v2TagInfo::ShownFrame& shown) {
  if (comment.empty()) return {};
  if (!shown.content.empty() && comment == shown.text) return shown.content;
  const std::string language = shown.content.size() >= 4 ? shown.content.substr(1, 3) : "eng";
  const std::u16string units = ansiToUtf16(comment);
  std::string content = commentFrame(language, shownDescription(shown.content, 4), units);
  if (content.size() > frameBufferSize) content = commentFrame(language, {}, units);
  return content;
}

// The link in the place of the WXXX frame the reader showed, under its description.
std::string linkContent(const std::string& link, const ID3v2TagInfo::ShownFrame& shown) {
  if (link.empty()) return {};
  if (!shown.content.empty() && link == shown.text) return shown.content;
  const std::u16string description = shownDescription(shown.content, 1);
  const unsigned char encoding = fitsLatin1(description) ? latin1 : utf16;
  return static_cast<char>(encoding) + encodeUnits(encoding, description) + terminator(encoding) + linkBytes(link);
}

// The reader shows the last of several frames of a kind (one without a description before any with
// one), so a written frame that a kept one would displace goes behind the kept frames.
bool writtenBehindKept(const ID3v2TagInfo& info, std::size_t slot) {
  if (slot != slotComment && slot != slotURL) return false;
  const ID3v2TagInfo::ShownFrame& shown = slot == slotComment ? info.shownComment : info.shownURL;
  return shown.keptPlain || (shown.keptDescribed && hasDescription(info.frames[slot], slot));
}

std::string buildTag(const ID3v2TagInfo& info) {
  std::string tag(reinterpret_cast<const char*>(info.header.data()), info.header.size());
  std::string behindKept;
  for (std::size_t slot = 0; slot < info.frames.size(); ++slot) {
    if (info.frames[slot].empty()) continue;
    (writtenBehindKept(info, slot) ? behindKept : tag) += frameBytes(FrameIdentifiers[slot], 0, 0, info.frames[slot]);
  }
  tag += info.keptFrames;
  tag += behindKept;
  if (info.padding > 0) tag.append(static_cast<std::size_t>(info.padding), '\0');
  return tag;
}

}  // namespace

void TID3v2::SetTitle(std::string_view value) { title_ = trimText(value); }
void TID3v2::SetArtist(std::string_view value) { artist_ = trimText(value); }
void TID3v2::SetAlbum(std::string_view value) { album_ = trimText(value); }
void TID3v2::SetYear(std::string_view value) { year_ = trimText(value); }
void TID3v2::SetGenre(std::string_view value) { genre_ = trimText(value); }
void TID3v2::SetComment(std::string_view value) { comment_ = trimText(value); }
void TID3v2::SetCopyright(std::string_view value) { copyright_ = trimText(value); }
void TID3v2::SetComposer(std::string_view value) { composer_ = trimText(value); }
void TID3v2::SetAlbumArtist(std::string_view value) { replacedFrames_["TPE2"] = albumArtist_ = trimText(value); }
void TID3v2::SetDisc(std::string_view value) { replacedFrames_["TPOS"] = disc_ = trimText(value); }
void TID3v2::SetTrackTotal(std::string_view value) { trackTotal_ = trimText(value); }

void TID3v2::fillFrames(ID3v2TagInfo& info) const {
  const auto text = [](const std::string& value) { return value.empty() ? std::string() : encodedText(value); };
  info.frames[slotTitle] = text(title_);
  info.frames[slotArtist] = text(artist_);
  info.frames[slotAlbum] = text(album_);
  info.frames[slotTrack] = text(trackTextWithTotal(track_, trackTotal_));
  info.frames[slotYear] = text(year_);
  info.frames[slotGenre] = text(genreFrameText(genre_));
  info.frames[slotComment] = commentContent(comment_, info.shownComment);
  info.frames[slotComposer] = text(composer_);
  info.frames[slotEncodedBy] = text(encodedBy_);
  info.frames[slotCopyright] = text(copyright_);
  info.frames[slotLanguage] = text(language_);
  info.frames[slotURL] = linkContent(url_, info.shownURL);
  for (const std::size_t slot : {slotRecordingTime, slotOriginalArtist, slotContentGroup, slotOriginalAlbum})
    info.frames[slot].clear();
}

void TID3v2::PrepareHeader(ID3v2TagInfo& info) {
  std::int64_t needed = 10 + static_cast<std::int64_t>(info.keptFrames.size());
  for (const std::string& content : info.frames)
    if (!content.empty()) needed += 10 + static_cast<std::int64_t>(content.size());
  const std::int32_t old = FullTagSize(info);
  const bool hasTag = std::memcmp(info.header.data(), "ID3", 3) == 0;
  info.rebuild = !hasTag || old < needed || old > paddedTagSize;
  const std::int64_t padding = (info.rebuild ? paddedTagSize : old) - needed;
  info.padding = static_cast<std::int32_t>(std::max<std::int64_t>(padding, std::numeric_limits<std::int32_t>::min()));
  const std::int64_t total = padding > 0 ? needed + padding : needed;
  const auto size = static_cast<std::uint32_t>(total - 10);
  info.header = {'I', 'D', '3', 3, 0, 0,
                 static_cast<unsigned char>((size >> 21) & 0x7F), static_cast<unsigned char>((size >> 14) & 0x7F),
                 static_cast<unsigned char>((size >> 7) & 0x7F), static_cast<unsigned char>(size & 0x7F)};
}

bool TID3v2::SaveTag(const std::string& fileName, const PictureEdit& pictures) {
  const FileEditSession edit(fileName);
  if (!edit.isOpen()) return false;
  ID3v2TagInfo info;
  // Without the header the old tag's frames could not be carried over.
  if (!LoadTagHeader(edit.path(), info)) return false;
  // A field saved empty must not read back as the frame the reader falls back to for it.
  std::set<std::string_view> dropped;
  if (title_.empty()) dropped.insert("TIT1");
  if (artist_.empty()) dropped.insert("TOPE");
  if (album_.empty()) dropped.insert("TOAL");
  // Any other comment would fill the emptied comment box.
  if (comment_.empty()) dropped.insert("COMM");
  // Of several frames of a kind the reader shows the last, while the kept frames would keep the
  // first: what was read is written back as the one frame.
  auto replaced = replacedFrames_;
  if (repeatedSideFrames_.count("TPE2")) replaced.try_emplace("TPE2", albumArtist_);
  if (repeatedSideFrames_.count("TPOS")) replaced.try_emplace("TPOS", disc_);
  for (const auto& [identifier, text] : replaced) dropped.insert(identifier);
  if (!collectKeptFrames(edit.path(), info, dropped)) return false;
  for (const auto& [identifier, text] : replaced)
    if (!text.empty()) info.keptFrames += frameBytes(identifier, 0, 0, encodedText(text));
  applyPictureEdit(info.keptFrames, pictures);
  fillFrames(info);
  return WriteTag(edit.path(), info);
}

std::optional<std::string> TID3v2::TagBytes(ID3v2TagInfo& info) {
  PrepareHeader(info);
  std::string tag = buildTag(info);
  if (static_cast<std::int64_t>(tag.size()) > largestTag) return std::nullopt;
  return tag;
}

bool TID3v2::WriteTag(const std::string& fileName, ID3v2TagInfo& info) {
  const auto tag = TagBytes(info);
  if (!tag) return false;
  return info.rebuild ? RewriteFile(fileName, *tag) : OverwriteTag(fileName, *tag);
}

bool TID3v2::RemoveTag(const std::string& fileName) { return RewriteFile(fileName, std::nullopt); }

bool TID3v2::OverwriteTag(const std::string& fileName, std::string_view tag) {
  const FileEditSession edit(fileName);
  UpdateFile file;
  return file.open(edit) && file.writeAt(0, tag.data(), static_cast<std::int32_t>(tag.size())) && file.flush();
}

bool TID3v2::RewriteFile(const std::string& fileName, std::optional<std::string_view> tag) {
  const FileEditSession edit(fileName);
  ID3v2TagInfo info;
  if (!edit.isOpen() || !LoadTagHeader(edit.path(), info)) return false;
  const bool hasTag = std::memcmp(info.header.data(), "ID3", 3) == 0;
  if (!tag && !hasTag) return false;
  InputFile source;
  ReplacementFile replacement(edit);
  if (!source.open(edit.path()) || !replacement.create()) return false;
  if (tag && !replacement.write(tag->data(), static_cast<std::int32_t>(tag->size()))) return false;
  return replacement.copyFrom(source, hasTag ? FullTagSize(info) : 0) && replacement.commit();
}
