#include "formats/ogg/opusfile.h"

#include <cstring>
#include <functional>

#include "formats/id3v2/id3v2skip.h"
#include "formats/ogg/oggpages.h"
#include "formats/flac/pictureblocks.h"
#include "formats/ogg/vorbiscomments.h"
#include "formats/ogg/vorbiswholetag.h"

namespace {

constexpr std::string_view headMagic = "OpusHead";
constexpr std::string_view tagsMagic = "OpusTags";
constexpr std::int32_t headSize = 19;
constexpr double granuleRate = 48000;
// A page holds at most 255 entries of 255 bytes: the last page starts no farther from the end.
constexpr std::int32_t largestPage = OggHeaderSize + 255 + 255 * 255;

// The two header packets of the stream, and where the comment header lies.
struct OpusHeaders {
  OggPage headPage;
  OggPage tagsPage;        // where the comment header begins
  OggPage tagsLastPage;    // where it ends
  int tagsPagesBehind = 0; // pages behind tagsPage up to tagsLastPage
  bool tagsEndPage = false;
  std::uint16_t preSkip = 0;
  std::optional<VorbisComments> comments;  // read whole, behind the magic
};

bool startsWith(ByteSpan bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && std::memcmp(bytes.data(), magic.data(), magic.size()) == 0;
}

// False unless the first page begins the stream with an identification header of version 0.x;
// the comment header is read only when its own stream follows on the next page.
bool readHeaders(InputFile& file, OpusHeaders& headers) {
  if (!readOggPage(file, leadingId3v2Size(file), headers.headPage) || (headers.headPage.flags & OggFirstPage) == 0)
    return false;
  OggPacketReader head(file, headers.headPage);
  ByteBuffer bytes(headSize);
  if (head.read(bytes.data(), headSize) != headSize || !startsWith(bytes, headMagic) || (bytes[8] & 0xF0) != 0 ||
      bytes[9] == 0)
    return false;
  headers.preSkip = littleEndian16(&bytes[10]);
  OggPage& tags = headers.tagsPage;
  if (!readOggPage(file, headers.headPage.end(), tags) || tags.serial != headers.headPage.serial ||
      (tags.flags & (OggFirstPage | OggContinued)) != 0)
    return true;
  OggPacketReader reader(file, tags);
  ByteBuffer packet;
  if (!reader.readRest(packet) || !startsWith(packet, tagsMagic)) return true;
  headers.tagsLastPage = reader.page();
  headers.tagsPagesBehind = reader.pagesEntered();
  headers.tagsEndPage = reader.segmentsDone() == reader.page().segmentCount;
  headers.comments = parseVorbisComments(ByteSpan(packet).subspan(tagsMagic.size()));
  return true;
}

// The comment header laid out afresh in place of the old one; the pages behind renumbered when
// their count changed. The granule positions stay.
bool writeTagsPages(InputFile& file, ReplacementFile& out, const OpusHeaders& headers, const ByteBuffer& packet) {
  const OggPage& old = headers.tagsPage;
  const std::uint8_t lastFlags = headers.tagsLastPage.flags & OggLastPage;
  const std::vector<ByteBuffer> pages = paginatePackets({packet}, old.serial, old.sequence, lastFlags);
  if (!out.copyFrom(file, 0, old.position)) return false;
  for (const ByteBuffer& page : pages)
    if (!out.write(page.data(), static_cast<std::int32_t>(page.size()))) return false;
  const auto shift = static_cast<std::uint32_t>(pages.size()) - static_cast<std::uint32_t>(headers.tagsPagesBehind + 1);
  const std::int64_t rest = headers.tagsLastPage.end();
  if (shift == 0) return out.copyFrom(file, rest);
  return copyRenumberedPages(file, out, rest, old.serial, shift, lastFlags != 0);
}

bool rewriteComments(const std::string& fileName, const std::function<void(VorbisComments&)>& change) {
  const FileEditSession edit(fileName);
  InputFile file;
  OpusHeaders headers;
  if (!edit.isOpen() || !file.open(edit.path()) || !readHeaders(file, headers)) return false;
  // The audio begins on a page of its own; a header that shares its last page is not rewritten.
  if (!headers.comments || !headers.tagsEndPage) return false;
  VorbisComments comments = std::move(*headers.comments);
  // Binary data behind the comments is kept only when its first bit asks for that.
  if (!comments.trailing.empty() && (comments.trailing.front() & 1) == 0) comments.trailing.clear();
  change(comments);
  ByteBuffer packet(tagsMagic.begin(), tagsMagic.end());
  const ByteBuffer body = vorbisCommentBytes(comments);
  packet.insert(packet.end(), body.begin(), body.end());
  ReplacementFile out(edit);
  return out.create() && writeTagsPages(file, out, headers, packet) && out.commit();
}

}  // namespace

OpusTag readOpusTag(const std::string& fileName) {
  OpusTag tag;
  InputFile file;
  OpusHeaders headers;
  if (!file.open(fileName) || !readHeaders(file, headers)) return tag;
  tag.valid = true;
  tag.commentsSound = headers.comments.has_value();
  if (headers.comments) tag.fields = vorbisCommentFields(*headers.comments);
  const std::int64_t granule = lastPageGranule(file, headers.headPage.serial, largestPage, OggHeaderSize);
  tag.duration = granule > headers.preSkip ? static_cast<double>(granule - headers.preSkip) / granuleRate : 0;
  return tag;
}

std::optional<Tag> readOpusWholeTag(const std::string& fileName) {
  InputFile file;
  OpusHeaders headers;
  if (!file.open(fileName) || !readHeaders(file, headers) || !headers.comments) return std::nullopt;
  return vorbisCommentsWholeTag(*headers.comments);
}

bool saveOpusTagEdit(const std::string& fileName, const TagEdit& edit) {
  if (!vorbisCommentsTake(edit)) return false;
  return rewriteComments(fileName, [&edit](VorbisComments& comments) { applyVorbisTagEdit(comments, edit); });
}

bool removeOpusTag(const std::string& fileName) { return rewriteComments(fileName, removeVorbisTextComments); }
