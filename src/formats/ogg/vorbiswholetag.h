// The whole tag over Vorbis comments, the same for Ogg Vorbis, Opus and FLAC: the fields read under
// their keys, and an edit applied to the comments it names.
#pragma once

#include <vector>

#include "formats/common/tag.h"
#include "formats/ogg/vorbiscomments.h"

// The text comments under their keys, one value per comment, in order; a number holding its total
// ("02/10") gives both, the total only when no comment of its own holds it. No pictures: where
// they live is the container's.
Tag vorbisCommentsTag(const VorbisComments& comments);

// Each changed key's comments give way to its values in the place of the first of them (new keys
// at the end); every other comment keeps its bytes and place. A total held behind its number stays
// there. Every key must be one vorbisCommentsTake accepts.
void applyVorbisFieldChanges(VorbisComments& comments, const std::vector<TagField>& changes);

// As an Ogg stream holds its tag: the fields, and the pictures in METADATA_BLOCK_PICTURE comments.
Tag vorbisCommentsWholeTag(const VorbisComments& comments);
// The field changes, then the edit's pictures (when given), else its cover change, over the
// METADATA_BLOCK_PICTURE comments.
void applyVorbisTagEdit(VorbisComments& comments, const TagEdit& edit);

// False when a key of the edit cannot be a comment name, or (the reason noted) a picture it adds
// would not fit a FLAC picture block.
bool vorbisCommentsTake(const TagEdit& edit);
