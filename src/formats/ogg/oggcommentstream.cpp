#include "formats/ogg/oggcommentstream.h"

#include <cstring>
#include <functional>

#include "formats/id3v2/id3v2skip.h"
#include "formats/ogg/oggpages.h"
#include "formats/flac/pictureblocks.h"
#include "formats/ogg/vorbiscomments.h"
#include "formats/ogg/vorbiswholetag.h"

namespace {

// A page holds at most 255 entries of 255 bytes: the last page starts no farther from the end.
constexpr std::int32_t largestPage = OggHeaderSize + 255 + 255 * 255;

// The two header packets of the stream, and where the comment header lies.
struct CommentHeaders {
  OggPage headPage;
  OggPage tagsPage;        // where the comment header begins
  OggPage tagsLastPage;    // where it ends
  int tagsPagesBehind = 0; // pages behind tagsPage up to tagsLastPage
  bool tagsEndPage = false;
  GranuleClock clock;
  std::optional<VorbisComments> comments;  // read whole, behind the magic
};

bool startsWith(ByteSpan bytes, std::string_view magic) {
  return bytes.size() >= magic.size() && textOf(bytes.first(magic.size())) == magic;
}

// False unless the first page begins the stream with an identification header of the codec; the
// comment header is read only when its own stream follows on the next page.
bool readHeaders(InputFile& file, const OggCommentCodec& codec, CommentHeaders& headers) {
  if (!readOggPage(file, leadingId3v2Size(file), headers.headPage) || (headers.headPage.flags & OggFirstPage) == 0)
    return false;
  OggPacketReader head(file, headers.headPage);
  ByteBuffer bytes(static_cast<std::size_t>(codec.headSize));
  if (head.read(bytes.data(), codec.headSize) != codec.headSize) return false;
  const std::optional<GranuleClock> clock = codec.clock(bytes);
  if (!clock) return false;
  headers.clock = *clock;
  OggPage& tags = headers.tagsPage;
  if (!readOggPage(file, headers.headPage.end(), tags) || tags.serial != headers.headPage.serial ||
      (tags.flags & (OggFirstPage | OggContinued)) != 0)
    return true;
  OggPacketReader reader(file, tags);
  ByteBuffer packet;
  if (!reader.readRest(packet) || !startsWith(packet, codec.commentMagic)) return true;
  headers.tagsLastPage = reader.page();
  headers.tagsPagesBehind = reader.pagesEntered();
  headers.tagsEndPage = reader.segmentsDone() == reader.page().segmentCount;
  headers.comments = parseVorbisComments(ByteSpan(packet).subspan(codec.commentMagic.size()));
  return true;
}

// The comment header laid out afresh in place of the old one; the pages behind renumbered when
// their count changed. The granule positions stay.
bool writeTagsPages(InputFile& file, ReplacementFile& out, const CommentHeaders& headers, const ByteBuffer& packet) {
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

bool rewriteComments(const std::string& fileName, const OggCommentCodec& codec,
                     const std::function<void(VorbisComments&)>& change) {
  const FileEditSession edit(fileName);
  InputFile file;
  CommentHeaders headers;
  if (!edit.isOpen() || !file.open(edit.path()) || !readHeaders(file, codec, headers)) return false;
  // The audio begins on a page of its own; a header that shares its last page is not rewritten.
  if (!headers.comments || !headers.tagsEndPage) return false;
  VorbisComments comments = std::move(*headers.comments);
  // Binary data behind the comments is kept only when its first bit asks for that.
  if (!comments.trailing.empty() && (comments.trailing.front() & 1) == 0) comments.trailing.clear();
  change(comments);
  ByteBuffer packet(codec.commentMagic.begin(), codec.commentMagic.end());
  const ByteBuffer body = vorbisCommentBytes(comments);
  packet.insert(packet.end(), body.begin(), body.end());
  ReplacementFile out(edit);
  return out.create() && writeTagsPages(file, out, headers, packet) && out.commit();
}

}  // namespace

OggCommentTag readOggCommentTag(const std::string& fileName, const OggCommentCodec& codec) {
  OggCommentTag tag;
  InputFile file;
  CommentHeaders headers;
  if (!file.open(fileName) || !readHeaders(file, codec, headers)) return tag;
  tag.valid = true;
  tag.commentsSound = headers.comments.has_value();
  if (headers.comments) tag.fields = vorbisCommentFields(*headers.comments);
  const std::int64_t granule = lastPageGranule(file, headers.headPage.serial, largestPage, OggHeaderSize);
  const GranuleClock& clock = headers.clock;
  tag.duration = granule > clock.skipped ? static_cast<double>(granule - clock.skipped) / clock.rate : 0;
  return tag;
}

std::optional<Tag> readOggCommentWholeTag(const std::string& fileName, const OggCommentCodec& codec) {
  InputFile file;
  CommentHeaders headers;
  if (!file.open(fileName) || !readHeaders(file, codec, headers) || !headers.comments) return std::nullopt;
  return vorbisCommentsWholeTag(*headers.comments);
}

bool saveOggCommentTagEdit(const std::string& fileName, const OggCommentCodec& codec, const TagEdit& edit) {
  if (!vorbisCommentsTake(edit)) return false;
  return rewriteComments(fileName, codec, [&edit](VorbisComments& comments) { applyVorbisTagEdit(comments, edit); });
}

bool removeOggCommentTag(const std::string& fileName, const OggCommentCodec& codec) {
  return rewriteComments(fileName, codec, removeVorbisTextComments);
}
