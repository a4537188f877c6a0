// Files and panel texts the reliability tests save and strip, for every format of the dispatch table.
#pragma once

#include <string>
#include <vector>

#include "testfiles.h"
#include "formats/common/audiotag.h"
#include "formats/common/picture.h"

struct Sample {
  std::string name;
  Bytes bytes;
};

// Small files of the extension built in code or made by its encoder, plus the peer-corpus files of
// that kind when the corpus is there.
std::vector<Sample> samplesFor(const std::string& extension);
// The name of a tagged file of the extension made by its encoder (see encodedFile).
std::string encodedSample(const std::string& extension);

// MPEG-1 Layer III frames at 128 kbit/s and 44100 Hz, 417 bytes each.
Bytes mpegFrames(int count);
// An ID3v2.3 tag of exactly totalSize bytes: a title, a composer, a picture frame and zero padding.
Bytes id3v23Tag(int totalSize, const std::string& title);

// Panel texts that fit an existing small tag, and texts that need a larger one.
audiotag smallTexts();
audiotag largeTexts();

// Setting a front cover of 500 KB: a small sound PNG followed by filler.
PictureEdit largeCoverEdit();
