/*
 * Reads the comment header of an Ogg Vorbis file into a whole tag, and carries a tag edit into it
 * by handing the rewriter a callback that changes the parsed comments. An empty result or false
 * reports failure.
 */
#include "formats/ogg/oggvorbistag.h"

#include "formats/ogg/oggvorbis.h"
#include "formats/ogg/vorbiswholetag.h"
#include "platform/errors.h"

namespace {

// The packet type byte and the six letters "vorbis" stand before the comment structure.
constexpr std::size_t identifierSize = 7;

std::optional<VorbisComments> readComments(const std::string& fileName) {
  InputFile file;
  OggFileInfo info;
  try {
    if (!analyseOggVorbis(fileName, file, info, OggReach::headerPages) || info.Multiplexed || !info.HasComments) return std::nullopt;
  } catch (const VelmoraError&) {
    return std::nullopt;  // the tag read of the same file reports what went wrong
  }
  ByteBuffer packet;
  OggPacketReader reader(file, info.SecondPage);
  // The size test has to come before subspan, whose offset must not lie beyond the packet.
  if (!reader.readRest(packet) || packet.size() < identifierSize) return std::nullopt;
  return parseVorbisComments(ByteSpan(packet).subspan(identifierSize));
}

}  // namespace

std::optional<Tag> readOggWholeTag(const std::string& fileName) {
  const std::optional<VorbisComments> comments = readComments(fileName);
  return comments ? std::optional(vorbisCommentsWholeTag(*comments)) : std::nullopt;
}

bool saveOggTagEdit(const std::string& fileName, const TagEdit& edit) {
  // Checked before the file is opened, so an edit the comments cannot hold never starts a rewrite.
  if (!vorbisCommentsTake(edit)) return false;
  try {
    return rewriteOggVorbisComments(fileName,
                                    [&edit](VorbisComments& comments) { applyVorbisTagEdit(comments, edit); });
  } catch (const VelmoraError&) {
    return false;  // a file that cannot be opened: the file layer noted why
  }
}

