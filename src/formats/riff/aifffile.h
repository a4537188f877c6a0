// What an AIFF or AIFF-C file says of itself beside its ID3v2 tag: the play time from COMM (its
// sample rate an 80-bit extended number), and the texts of the NAME, AUTH, ANNO and "(c) " chunks.
#pragma once

#include <cstdint>

#include "formats/common/audiotag.h"
#include "formats/riff/chunks.h"

class InputFile;

// The value of an IEEE 754 80-bit extended number, big-endian; 0 for one that is no positive finite number.
double extendedToDouble(const unsigned char* bytes);

// Seconds of sound: COMM's sample frames over its rate; 0 without COMM.
double aiffDuration(InputFile& file, const ChunkForm& form);

// The panel's fields of the text chunks: NAME the title, AUTH the artist, ANNO the comment, "(c) "
// the copyright.
audiotag aiffTextFields(InputFile& file, const ChunkForm& form);
