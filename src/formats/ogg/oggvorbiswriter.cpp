// Writing the Vorbis comment header: on the second page in place when it still fits there, otherwise
// over freshly laid-out header pages with the pages behind them renumbered. Always through a
// replacement file, so that a failure leaves the file as it was.
#include <algorithm>

#include "formats/ogg/oggvorbis.h"
#include "formats/flac/pictureblocks.h"
#include "platform/text.h"
#include "formats/common/audiotag.h"
#include "platform/byteorder.h"

namespace {

// The comment and setup headers as they stand in the file, and where they end.
struct HeaderPackets {
  ByteBuffer comment;
  ByteBuffer setup;
  int commentEndPage = 0;     // pages behind the second page up to the one where the comment ends
  int commentEndEntry = 0;    // entries of that page's segment table up to the comment's end
  int setupEndPage = 0;
  OggPage setupPage;          // the page on which the setup header ends
  bool setupEndsPage = false; // nothing follows it on that page
};

bool readHeaderPackets(InputFile& file, const OggFileInfo& info, HeaderPackets& headers) {
  OggPacketReader packet(file, info.SecondPage);
  if (!packet.readRest(headers.comment)) return false;
  headers.commentEndPage = packet.pagesEntered();
  headers.commentEndEntry = packet.segmentsDone();
  if (!packet.nextPacket() || !packet.readRest(headers.setup)) return false;
  if (headers.setup.size() < 7 || !isVorbisHeader(headers.setup.data(), 5)) return false;
  headers.setupEndPage = packet.pagesEntered();
  headers.setupPage = packet.page();
  headers.setupEndsPage = packet.segmentsDone() == packet.page().segmentCount;
  return true;
}

using ReplacedComments = std::vector<std::pair<std::string, std::string>>;

std::string commentString(std::string_view name, const std::string& value) {
  return std::string(name) + "=" + utf16ToAnsi(ansiToUtf16(value));
}

// Whether the panel reads the comment into one of its fields, as the reader sees it: from its first
// bytes, trimmed.
bool isPanelComment(std::string_view comment) {
  const std::string seen = trimText(comment.substr(0, VorbisStringBytesRead));
  const std::size_t equals = seen.find('=');
  return equals != std::string::npos && vorbisFieldSlot(std::string_view(seen).substr(0, equals)) != 0;
}

// The comments of other names, in their order: a replaced one takes the place of the first comment
// of its name (letter case aside, the file's spelling of the name kept), later ones of that name go,
// and replacements that found no place follow.
std::vector<std::string> otherComments(const std::vector<std::string>& comments, const ReplacedComments& replaced) {
  std::vector<std::string> others;
  std::vector<bool> placed(replaced.size(), false);
  for (const std::string& comment : comments) {
    if (isPanelComment(comment)) continue;
    const std::string name = lowerAscii(comment.substr(0, comment.find('=')));
    const auto replacement = std::find_if(replaced.begin(), replaced.end(),
                                          [&](const auto& entry) { return lowerAscii(entry.first) == name; });
    if (replacement == replaced.end()) {
      others.push_back(comment);
      continue;
    }
    const auto index = static_cast<std::size_t>(replacement - replaced.begin());
    if (!placed[index] && !replacement->second.empty())
      others.push_back(commentString(comment.substr(0, name.size()), replacement->second));
    placed[index] = true;
  }
  for (std::size_t i = 0; i < replaced.size(); ++i)
    if (!placed[i] && !replaced[i].second.empty()) others.push_back(commentString(replaced[i].first, replaced[i].second));
  return others;
}

// The panel's comment header: the vendor string as the panel reads it, the seven fields that are not
// empty, then the comments of other names with the pictures the edit leaves and adds.
void setPanelComments(VorbisComments& comments, const std::array<std::string, 7>& values,
                      const std::vector<std::string>& others, const PictureEdit& pictures) {
  comments.vendor = trimText(std::string_view(comments.vendor).substr(0, VorbisStringBytesRead));
  VorbisComments kept{{}, others, {}};
  applyPictureEdit(kept, pictures);
  comments.comments.clear();
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string value = trimText(values[i]);
    if (!value.empty()) comments.comments.push_back(commentString(VorbisFieldNames[i], value));
  }
  comments.comments.insert(comments.comments.end(), kept.comments.begin(), kept.comments.end());
}

// The common case: the new comment header and the packets behind it on the second page fit that page.
bool writeOnSecondPage(InputFile& file, ReplacementFile& out, const OggFileInfo& info, const HeaderPackets& headers,
                       const ByteBuffer& packet) {
  const OggPage& old = info.SecondPage;
  OggPage page = old;
  const std::size_t fullEntries = packet.size() / 255;
  page.segmentCount = static_cast<std::uint8_t>(fullEntries + 1 + (old.segmentCount - headers.commentEndEntry));
  std::fill_n(page.lacing.begin(), fullEntries, 255);
  page.lacing[fullEntries] = static_cast<std::uint8_t>(packet.size() % 255);
  std::copy(old.lacing.begin() + headers.commentEndEntry, old.lacing.begin() + old.segmentCount,
            page.lacing.begin() + static_cast<std::ptrdiff_t>(fullEntries) + 1);

  const auto oldCommentSize = static_cast<std::int32_t>(headers.comment.size());
  const std::int32_t restSize = old.bodySize() - oldCommentSize;
  // A comment packet said to be longer than its page is no page this code wrote or can keep.
  if (restSize < 0) return false;
  ByteBuffer rest(static_cast<std::size_t>(restSize));
  if (!file.readAt(old.position + old.headerSize() + oldCommentSize, rest.data(), restSize)) return false;
  ByteBuffer body = packet;
  body.insert(body.end(), rest.begin(), rest.end());
  const ByteBuffer bytes = oggPageBytes(page, body.data());
  return out.copyFrom(file, 0, info.SecondPagePos) && out.write(bytes.data(), static_cast<std::int32_t>(bytes.size())) &&
         out.copyFrom(file, old.end());
}

// The comment header no longer fits the second page, or already spanned pages: the comment and setup
// headers are laid out afresh and the pages behind them renumbered. Granule positions stay.
bool writeRepaginated(InputFile& file, ReplacementFile& out, const OggFileInfo& info, const HeaderPackets& headers,
                      const ByteBuffer& packet) {
  if (!headers.setupEndsPage) return false;
  const OggPage& second = info.SecondPage;
  const std::vector<ByteBuffer> pages = paginatePackets({packet, headers.setup}, second.serial, second.sequence,
                                                      headers.setupPage.flags & OggLastPage);
  if (!out.copyFrom(file, 0, info.SecondPagePos)) return false;
  for (const ByteBuffer& page : pages)
    if (!out.write(page.data(), static_cast<std::int32_t>(page.size()))) return false;
  const auto shift = static_cast<std::uint32_t>(pages.size()) - static_cast<std::uint32_t>(headers.setupEndPage + 1);
  const std::int64_t rest = headers.setupPage.end();
  if (shift == 0) return out.copyFrom(file, rest);
  return copyRenumberedPages(file, out, rest, second.serial, shift, (headers.setupPage.flags & OggLastPage) != 0);
}

}  // namespace

bool rewriteOggVorbisComments(const std::string& fileName, const std::function<void(VorbisComments&)>& change) {
  const FileEditSession edit(fileName);
  InputFile file;
  OggFileInfo info;
  if (!edit.isOpen()) {
    // The reader raises the platform's open error for a file that cannot be opened.
    analyseOggVorbis(fileName, file, info);
    return false;
  }
  if (!analyseOggVorbis(edit.path(), file, info) || info.Multiplexed || !info.HasComments) return false;
  HeaderPackets headers;
  if (!readHeaderPackets(file, info, headers)) return false;
  constexpr std::size_t identifierSize = 7;
  std::optional<VorbisComments> comments = parseVorbisComments(ByteSpan(headers.comment).subspan(identifierSize));
  // Only a comment header read whole, with its framing bit behind the comments, is rewritten.
  if (!comments || comments->trailing.empty() || (comments->trailing.front() & 1) == 0) return false;
  change(*comments);
  ByteBuffer packet(headers.comment.begin(), headers.comment.begin() + identifierSize);
  const ByteBuffer body = vorbisCommentBytes(*comments);
  packet.insert(packet.end(), body.begin(), body.end());

  ReplacementFile out(edit);
  if (!out.create()) return false;
  const bool fitsSecondPage =
      headers.commentEndPage == 0 &&
      packet.size() / 255 + 1 + (info.SecondPage.segmentCount - headers.commentEndEntry) <= 255;
  const bool written = fitsSecondPage ? writeOnSecondPage(file, out, info, headers, packet)
                                      : writeRepaginated(file, out, info, headers, packet);
  return written && out.commit();
}

bool TOggVorbis::SaveTag(const std::string& fileName, const PictureEdit& pictures) {
  if (!flacPictureEditFits(pictures)) return false;
  const std::array<std::string, 7> values = {Title, Artist, Album, trackText(Track), Year, Genre, Comment};
  return rewriteOggVorbisComments(fileName, [&](VorbisComments& comments) {
    setPanelComments(comments, values, otherComments(comments.comments, replacedComments_), pictures);
  });
}

bool TOggVorbis::RemoveTag(const std::string& fileName) {
  Title.clear();
  Artist.clear();
  Album.clear();
  Year.clear();
  Genre.clear();
  Comment.clear();
  Track = 0;
  return rewriteOggVorbisComments(fileName,
                                  [](VorbisComments& comments) { setPanelComments(comments, {}, {}, {}); });
}
