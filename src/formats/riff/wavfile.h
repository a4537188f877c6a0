// What a WAV file says of itself beside its ID3v2 tag: the play time from "fmt " and the size of
// "data", and the LIST/INFO texts that older software writes in place of a tag.
#pragma once

#include "formats/common/audiotag.h"
#include "formats/riff/chunks.h"

class InputFile;

// Seconds of sound: the data bytes over the average bytes per second; 0 without both chunks.
double wavDuration(InputFile& file, const ChunkForm& form);

// The panel's fields of the LIST/INFO chunk: INAM, IART, IPRD, ICMT, ICRD, IGNR, ITRK (IPRT).
audiotag wavInfoFields(InputFile& file, const ChunkForm& form);
