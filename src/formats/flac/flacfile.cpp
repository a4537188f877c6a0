/*
 * Reads and saves the tag of a FLAC file by working on the list of its metadata blocks. Both kinds
 * of save run through rewriteComments, which parses the comment block, lets one callback change
 * the comments and another the picture blocks, then sizes the padding and writes. If the new
 * metadata can fill exactly the bytes of the old, only those are overwritten; otherwise the file
 * is rebuilt around it. Every check that can refuse a save comes before the first write.
 */
#include "formats/flac/flacfile.h"

#include <functional>

#include "formats/flac/flacmetadata.h"
#include "formats/flac/pictureblocks.h"
#include "formats/common/pictureedit.h"
#include "formats/ogg/vorbiscomments.h"
#include "formats/ogg/vorbiswholetag.h"

namespace {

// Zero bytes put behind the blocks when a file is rebuilt, so that a later save that grows by less
// can stay in place.
constexpr std::int32_t freshPadding = 4096;

// The first comment block counts; later ones are ignored. The pointer leads into metadata and is
// good only while that lives unchanged.
const FlacBlock* commentBlockOf(const FlacMetadata& metadata) {
  for (const FlacBlock& block : metadata.blocks)
    if (block.type == FlacVorbisComment) return &block;
  return nullptr;
}

// A picture block's type as the edit sees it; one that is not a picture type counts as another picture.
std::uint8_t pictureTypeOf(const FlacBlock& block) {
  if (block.data.size() < 4) return PictureOther;
  const std::uint32_t type = bigEndian32(block.data.data());
  // A plain cast would keep the low byte alone and turn 0x103 into type 3.
  return type > 0xFF ? std::uint8_t{PictureOther} : static_cast<std::uint8_t>(type);
}

// The blocks a save starts from: the comment block in its place (or behind STREAMINFO when there was
// none), every other block but the padding.
std::vector<FlacBlock> blocksWithComments(const FlacMetadata& metadata, const ByteBuffer& commentBlock) {
  std::vector<FlacBlock> blocks;
  bool commentPlaced = false;
  for (const FlacBlock& block : metadata.blocks) {
    // Old padding is dropped wherever it stood; rewriteComments adds one block sized to the new
    // metadata.
    if (block.type == FlacPadding) continue;
    // Only the first comment block is replaced; a second one falls through and is kept as stored.
    if (block.type == FlacVorbisComment && !commentPlaced) {
      // Position and length may stay 0, since flacMetadataBytes writes from the type and data
      // alone.
      blocks.push_back({FlacVorbisComment, 0, 0, commentBlock});
      commentPlaced = true;
      continue;
    }
    blocks.push_back(block);
  }
  // begin() + 1 exists because readFlacMetadata accepts no metadata without STREAMINFO as its
  // first block.
  if (!commentPlaced) blocks.insert(blocks.begin() + 1, {FlacVorbisComment, 0, 0, commentBlock});
  return blocks;
}

// Asks picturesRemovedBy for one flag per picture block, in block order, then erases the flagged
// ones. The counter moves on picture blocks only, so flags and blocks stay in step; it is captured
// by reference, so copies of the predicate share it.
void applyPictureEdit(std::vector<FlacBlock>& blocks, const PictureEdit& edit) {
  std::vector<std::uint8_t> types;
  for (const FlacBlock& block : blocks)
    if (block.type == FlacPicture) types.push_back(pictureTypeOf(block));
  const std::vector<bool> removed = picturesRemovedBy(edit, types);
  std::size_t picture = 0;
  std::erase_if(blocks, [&](const FlacBlock& block) { return block.type == FlacPicture && removed[picture++]; });
  // The new front cover goes behind all other blocks, after the erasing, so it is never matched
  // against the flags.
  if (edit.action == PictureEdit::Action::SetFront) blocks.push_back({FlacPicture, 0, 0, flacPictureBlock(edit.picture)});
}

// Blocks that cannot be read are skipped, so the list can be shorter than the number of picture
// blocks.
std::vector<Picture> picturesOf(const std::vector<FlacBlock>& blocks) {
  std::vector<Picture> pictures;
  for (const FlacBlock& block : blocks)
    if (block.type == FlacPicture)
      if (std::optional<Picture> picture = readFlacPictureBlock(block.data)) pictures.push_back(std::move(*picture));
  return pictures;
}

// The pictures become these: the readable picture blocks go, and the new ones stand in the place of
// the first of them (at the end when there was none).
void setPictureBlocks(std::vector<FlacBlock>& blocks, const std::vector<Picture>& pictures) {
  std::size_t place = blocks.size();
  // Going from back to front keeps the indices still to visit valid after an erase, and leaves
  // place at the first erased block. With readable pictures at 2 and 4 of five blocks, 4 goes,
  // then 2, and the new ones are inserted at 2. Unreadable picture blocks stay.
  for (std::size_t k = blocks.size(); k-- > 0;) {
    if (blocks[k].type != FlacPicture || !readFlacPictureBlock(blocks[k].data)) continue;
    place = k;
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(k));
  }
  std::vector<FlacBlock> added;
  for (const Picture& picture : pictures) added.push_back({FlacPicture, 0, 0, flacPictureBlock(picture)});
  blocks.insert(blocks.begin() + static_cast<std::ptrdiff_t>(place), added.begin(), added.end());
}

// Needs metadata of exactly the old size: fewer bytes would leave remains of old blocks before the
// audio, more would run over the audio.
bool overwriteMetadata(const FileEditSession& edit, std::int64_t start, const ByteBuffer& metadata) {
  UpdateFile file;
  return file.open(edit) && file.writeAt(start, metadata.data(), static_cast<std::int32_t>(metadata.size())) &&
         file.flush();
}

// Copies what lies before the marker, writes the new metadata, then copies from the old audio
// start on. The chain stops at the first failure, so commit is reached only when every part was
// written.
bool rebuildFile(const FileEditSession& edit, InputFile& file, const FlacMetadata& old, const ByteBuffer& metadata) {
  ReplacementFile out(edit);
  return out.create() && out.copyFrom(file, 0, old.start) &&
         out.write(metadata.data(), static_cast<std::int32_t>(metadata.size())) &&
         out.copyFrom(file, old.audioStart) && out.commit();
}

bool rewriteComments(const std::string& fileName, const std::function<void(VorbisComments&)>& change,
                     const std::function<void(std::vector<FlacBlock>&)>& changePictures) {
  const FileEditSession edit(fileName);
  InputFile file;
  if (!edit.isOpen() || !file.open(edit.path())) return false;
  // Every block is loaded, since each one kept is written back from its data.
  const std::optional<FlacMetadata> metadata = readFlacMetadata(file, true);
  if (!metadata) return false;
  VorbisComments comments;
  if (const FlacBlock* block = commentBlockOf(*metadata)) {
    std::optional<VorbisComments> parsed = parseVorbisComments(block->data);
    // Going on with empty comments would wipe out a block that merely could not be parsed.
    if (!parsed) return false;
    comments = std::move(*parsed);
  }
  // Without a comment block the change starts from empty comments, and the save adds a block.
  change(comments);
  const ByteBuffer commentBlock = vorbisCommentBytes(comments);
  // A block's length field has 24 bits; a larger size would be cut off there.
  if (commentBlock.size() > FlacLargestBlock) return false;
  std::vector<FlacBlock> blocks = blocksWithComments(*metadata, commentBlock);
  changePictures(blocks);
  const auto oldSize = static_cast<std::size_t>(metadata->audioStart - metadata->start);
  const std::size_t neededSize = flacMetadataBytes(blocks).size();
  // Leftover space must hold at least a padding header. With 1000 old bytes, 1000 fits without
  // padding and 996 with an empty padding block, but 997 to 999 force a rebuild.
  const bool fits = neededSize == oldSize || neededSize + FlacBlockHeaderSize <= oldSize;
  if (neededSize != oldSize) {
    // For 1000 old and 900 needed bytes this gives 96, which with the 4-byte header fills the gap.
    // The subtraction cannot wrap, as fits was tested first.
    const std::size_t padding = fits ? oldSize - neededSize - FlacBlockHeaderSize : freshPadding;
    if (padding > FlacLargestBlock) return false;
    blocks.push_back({FlacPadding, 0, 0, ByteBuffer(padding, 0)});
  }
  // Serialised anew because the padding block, when added, is now the one that must carry the
  // last-block flag.
  const ByteBuffer bytes = flacMetadataBytes(blocks);
  if (bytes.size() > INT32_MAX) return false;  // written in one piece
  return fits ? overwriteMetadata(edit, metadata->start, bytes) : rebuildFile(edit, file, *metadata, bytes);
}

}  // namespace

// Loads no picture data. Unreadable comments leave valid and the duration set and the fields at
// their defaults; only commentsSound tells of it.
FlacTag readFlacTag(const std::string& fileName) {
  FlacTag tag;
  InputFile file;
  if (!file.open(fileName)) return tag;
  const std::optional<FlacMetadata> metadata = readFlacMetadata(file, false);
  if (!metadata) return tag;
  tag.valid = true;
  tag.duration = flacStreamFacts(*metadata).duration();
  tag.commentsSound = true;
  if (const FlacBlock* block = commentBlockOf(*metadata)) {
    const std::optional<VorbisComments> comments = parseVorbisComments(block->data);
    tag.commentsSound = comments.has_value();
    if (comments) tag.fields = vorbisCommentFields(*comments);
  }
  return tag;
}

// The callback for the pictures does nothing, so their blocks are carried over as they are.
bool removeFlacTag(const std::string& fileName) {
  return rewriteComments(fileName, removeVorbisTextComments, [](std::vector<FlacBlock>&) {});
}

std::optional<Tag> readFlacWholeTag(const std::string& fileName) {
  InputFile file;
  if (!file.open(fileName)) return std::nullopt;
  const std::optional<FlacMetadata> metadata = readFlacMetadata(file, true);
  if (!metadata) return std::nullopt;
  Tag tag;
  if (const FlacBlock* block = commentBlockOf(*metadata)) {
    const std::optional<VorbisComments> comments = parseVorbisComments(block->data);
    // Unlike readFlacTag, gives no partial result: a tag without its comments would look like a
    // file that has none.
    if (!comments) return std::nullopt;
    tag = vorbisCommentsTag(*comments);
  }
  // Must follow the assignment from vorbisCommentsTag, which replaces the whole tag, pictures
  // included.
  tag.pictures = picturesOf(metadata->blocks);
  return tag;
}

bool saveFlacTagEdit(const std::string& fileName, const TagEdit& edit) {
  // Checked before the file is opened, so a refused edit touches nothing.
  if (!vorbisCommentsTake(edit)) return false;
  return rewriteComments(
      fileName, [&edit](VorbisComments& comments) { applyVorbisFieldChanges(comments, edit.changes); },
      [&edit](std::vector<FlacBlock>& blocks) {
        if (!edit.pictures) applyPictureEdit(blocks, edit.cover);
        // Pictures given as the file holds them leave their blocks as they are.
        else if (*edit.pictures != picturesOf(blocks)) setPictureBlocks(blocks, *edit.pictures);
      });
}
