// Real files of the four formats made by the encoders the test command installs (lame, oggenc,
// ffmpeg), or kept in tests/data where Debian has no encoder; made once per build tree and shared
// by every test, which copies a file before it changes it.
#pragma once

#include <string>
#include <vector>

#include "testfiles.h"

// The path of the named file, made on first use; empty when its encoder is not installed.
std::string encodedFile(const std::string& name);
// Every name encodedFile knows, those of the extension (".mp3", ...) when one is given.
std::vector<std::string> encodedFileNames(const std::string& extension = {});

// Seconds of a two-channel 16-bit rising tone at the rate, as a WAV file; the rise keeps a VBR
// encoder busy enough to vary its frame sizes.
Bytes sineWav(int seconds, int rate);
