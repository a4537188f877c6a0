// Small WAV, AIFF and DSF files built from the formats' published layouts: chunks in either byte
// order, the forms around them, and the ID3v2 tag where a test puts it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "testfiles.h"

// A chunk: identifier, 32-bit size, data, and the pad byte of an odd size.
Bytes formChunk(bool bigEndian, const std::string& id, const Bytes& data);
// "RIFF" ... "WAVE" or "FORM" ... formType around the chunks, its size counting them all.
Bytes chunkForm(bool bigEndian, const std::string& formType, const std::vector<Bytes>& chunks);

// 16-bit stereo sound of frames frames, the same for the same count.
Bytes pcmFrames(int frames, bool bigEndian);
// The "fmt " chunk of 16-bit stereo PCM at the rate.
Bytes wavFormatChunk(int rate);
// The COMM chunk of 16-bit stereo sound: frames at the rate, the rate as an 80-bit extended number.
Bytes aiffCommonChunk(int frames, int rate);
// The SSND chunk of the frames (offset and block size 0).
Bytes aiffSoundChunk(int frames);

// A two-channel 1-bit DSF file of blocks of 4096 bytes per channel at 2822400 Hz; the tag (when
// not empty) behind the data, at the metadata offset.
Bytes dsfFile(int blocksPerChannel, const Bytes& tag);
inline constexpr int dsfRate = 2822400;
inline constexpr int dsfBlockBytes = 4096;

// An ID3v2.3 tag of exactly totalSize bytes: a title, a composer, a picture frame (whose bytes are
// no image, so that decoders complain: none in a file they are to decode) and zero padding.
Bytes id3v23Tag(int totalSize, const std::string& title, bool withPicture = true);
