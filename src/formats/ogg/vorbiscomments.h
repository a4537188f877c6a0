// The Vorbis comment structure that FLAC and Opus share: a vendor string and "NAME=value" strings,
// each behind its little-endian 32-bit length; the tag fields mapped onto it, and its pictures.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/audiotag.h"
#include "formats/common/picture.h"
#include "platform/byteorder.h"

struct VorbisComments {
  std::string vendor;                 // as stored
  std::vector<std::string> comments;  // as stored, in order
  ByteBuffer trailing;                // whatever follows the last comment in its block or packet

  bool operator==(const VorbisComments&) const = default;
};

// Nothing unless the vendor, the count and every string the count announces lie inside the bytes.
std::optional<VorbisComments> parseVorbisComments(ByteSpan bytes);
ByteBuffer vorbisCommentBytes(const VorbisComments& comments);

// The eight fields: TITLE, ARTIST, ALBUM, TRACKNUMBER (its number), DATE, GENRE, COMMENT (else
// DESCRIPTION) and COPYRIGHT, names in any letter case, the first comment of a name counting.
audiotag vorbisCommentFields(const VorbisComments& comments);
// The comments of the key (see vorbiskeys.h) give way to one comment per value, named name (the key
// when empty), in the place of the first of them, or at the end when there was none.
void replaceVorbisComments(VorbisComments& comments, std::string_view key, const std::vector<std::string>& values,
                           std::string_view name = {});
// Drops every comment but the pictures.
void removeVorbisTextComments(VorbisComments& comments);

// The picture of a METADATA_BLOCK_PICTURE comment (name in any case) holding a sound picture block.
std::optional<Picture> vorbisCommentPicture(std::string_view comment);
std::string vorbisPictureComment(const Picture& picture);
// Every picture the comments hold, in order; a picture comment that cannot be read is none.
std::vector<Picture> vorbisCommentPictures(const VorbisComments& comments);
// The pictures become these: the readable picture comments go, and the new ones stand in the place of
// the first of them (at the end when there was none).
void setVorbisCommentPictures(VorbisComments& comments, const std::vector<Picture>& pictures);
void applyPictureEdit(VorbisComments& comments, const PictureEdit& edit);
