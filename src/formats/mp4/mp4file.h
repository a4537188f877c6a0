// MP4 audio files (.m4a, .m4b, .mp4): the iTunes-style tag under moov/udta/meta/ilst read into the
// eight fields, the play time from the movie header, and the tag written back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "formats/common/audiotag.h"
#include "formats/mp4/mp4atoms.h"
#include "formats/common/picture.h"

class InputFile;

// Where one reading found the atoms of the tag. The positions of udta, meta, ilst and the items are
// in moovBytes, the whole "moov" atom; moov's own are in the file.
struct Mp4Layout {
  std::int64_t fileSize = 0;
  Mp4Children top;
  Mp4Atom moov;
  ByteBuffer moovBytes;
  Mp4Children moovChildren;
  std::optional<Mp4Atom> udta;
  std::optional<Mp4Atom> meta;
  std::optional<Mp4Atom> ilst;
  Mp4Children items;
  // Every container on the way to the items was walked to its end: what a save may rebuild.
  bool sound = false;
};

// Opens the file into file and fills the layout; false when it cannot be opened or has no "moov".
bool analyseMp4(const std::string& fileName, InputFile& file, Mp4Layout& layout);

// The play time in seconds: the movie header's, else (a fragmented file announces none) the
// sample durations of its fragments.
double mp4Duration(InputFile& file, const Mp4Layout& layout);

class TMp4File {
public:
  // True when the file has a "moov" atom; the fields are then those of its tag (empty without one).
  bool ReadFile(const std::string& fileName);
  bool IsValid() const { return valid_; }
  // True when the atoms on the way to the tag could not all be walked: a save would lose some.
  bool ReadFailed() const { return valid_ && !sound_; }
  double Duration() const { return duration_; }

  // Takes out the items of the eight fields and the track total; pictures and every other item stay.
  bool RemoveTag(const std::string& fileName);

  // The eight fields of the file read; the track as its number alone.
  audiotag Tag;

private:
  bool valid_ = false;
  bool sound_ = false;
  double duration_ = 0;
};

