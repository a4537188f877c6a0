// An ID3v2 tag that some taggers put in front of streams that have tags of their own (Ogg, FLAC):
// readers pass over it and writers keep it.
#pragma once

#include <cstdint>

#include "platform/files.h"

// The whole size of an ID3v2 tag at the start of the file (a footer included); 0 when there is none
// or it would end beyond the file.
std::int32_t leadingId3v2Size(InputFile& file);
// The same of a tag at position; -1 when the read fails.
std::int32_t id3v2SizeAt(InputFile& file, std::int64_t position);
// Where the ID3v2 tags standing one behind the other at the start of the file end; -1 when a read
// fails.
std::int64_t leadingId3v2TagsEnd(InputFile& file);
