// An ID3v2 tag that some taggers put in front of streams that have tags of their own (Ogg, FLAC):
// readers pass over it and writers keep it.
#pragma once

#include <cstdint>

#include "platform/files.h"

// The whole size of an ID3v2 tag at the start of the file (a footer included); 0 when there is none
// or it would end beyond the file.
std::int32_t leadingId3v2Size(InputFile& file);
