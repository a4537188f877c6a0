// DSF (Sony's DSD stream file) as a container of an ID3v2 tag: a "DSD " chunk (28 bytes: its size,
// the file's size and where the metadata lies), a "fmt " chunk with the sampling frequency and the
// sample count, a "data" chunk, and the ID3v2 tag behind it at the metadata offset. All little-endian.
#pragma once

#include "formats/riff/containedtag.h"

const TagContainer& dsfContainer();
