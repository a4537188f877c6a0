// The pictures of an Ogg Vorbis file: METADATA_BLOCK_PICTURE comments, each a FLAC picture block in
// base64.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/ogg/oggvorbis.h"
#include "formats/common/picture.h"

// The first front cover, else the first picture; nothing when there is none that can be read.
std::optional<Picture> readOggFrontCover(const std::string& fileName);

// Drops from the other comments of a comment packet the pictures the edit removes, and gives the
// comments to add behind them.
std::vector<std::string> applyVorbisPictureEdit(std::vector<OtherComment>& others, const ByteBuffer& commentPacket,
                                                const PictureEdit& edit);
