// The rows each format supplies to the dispatch table, over the table's shared format objects.
#pragma once

#include "workbench/dispatch.h"

class TID3v2;
class TMPEGaudio;
class TOggVorbis;
class TAPEtag;
class TMonkey;

// The ".mp3" row's tag reader: the ID3v2 tag's fields, or the empty record when there is none.
void getmp3tag(TID3v2& id3v2, const std::string& fileName, audiotag& tag);
FormatRow makeMp3Row(TID3v2& id3v2, TMPEGaudio& mpeg);
FormatRow makeOggRow(TOggVorbis& ogg);
FormatRow makeApeRow(TAPEtag& apeTag, TMonkey& monkey);
// ".wma": attributes through the metadata editor; no long-lived format object.
FormatRow makeWmaRow();
