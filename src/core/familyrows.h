// The list and panel operations of rows whose containers share one tag family: the APE tag at the
// end (.ape, .wv, .mpc), the ID3v2 tag at the start (.mp3) and Vorbis comments in the second packet
// of an Ogg stream (.opus, .spx); and of rows that show their whole tag's fields (.tta). Only the
// play time differs.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "formats/ogg/oggcommentstream.h"

// Reads the play time of a file, 0 when it has none; called before the tag is read.
using PlayTimeReader = std::function<double(const std::string& fileName)>;

FormatRow makeApeTaggedRow(PlayTimeReader playTime);
// The declaration given, its whole-tag read and save, audio region, keys and pictures those of the
// APE tag at the end.
RowDeclaration apeTaggedDeclaration(RowDeclaration declaration);
FormatRow makeId3v2TaggedRow(PlayTimeReader playTime);
FormatRow makeWholeTagRow(std::optional<Tag> (*readWholeTag)(const std::string&), PlayTimeReader playTime,
                          bool (*removeTag)(const std::string&));
// The codec's reading gives the play time with the comments.
FormatRow makeOggCommentRow(OggCommentTag (*readTag)(const std::string&), bool (*removeTag)(const std::string&));

// What the panel shows of an ID3v2 tag where a box's own frame is missing; any comment, described or
// not, fills an empty Comment box.
const std::vector<PanelFallback>& id3v2PanelFallbacks();
