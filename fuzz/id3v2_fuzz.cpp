// The ID3v2 reader (frame walk, encodings, unsynchronisation, derived fields) on one arbitrary file.
#include <cstdint>
#include <cstring>

#include "formats/id3v2/id3v2.h"
#include "fuzzfile.h"
#include "utf8check.h"
#include "formats/common/audiotag.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  // The object lives on between inputs, so each ReadTag has to replace what the previous file
  // left.
  static TID3v2 tag;
  const bool read = tag.ReadTag(file.hold(data, size));
  fuzzCheck(read == (size >= 10), "the header is read exactly when the file holds 10 bytes");
  // The check above ties read to at least 10 bytes, so memcmp has its three bytes whenever it
  // runs.
  fuzzCheck(tag.Exists() == (read && std::memcmp(data, "ID3", 3) == 0), "a tag exists exactly when the file begins with ID3");
  // The sign is tested before the cast, which would turn a negative size into a huge one.
  fuzzCheck(tag.TagSize() >= 0 && static_cast<std::size_t>(tag.TagSize()) <= size, "the tag lies inside the file");
  fuzzCheck(!tag.ReadFailed(), "a file in memory reads without error");
  for (const std::string* text : {&tag.Title(), &tag.Artist(), &tag.Album(), &tag.TrackText(), &tag.Year(),
                                  &tag.Genre(), &tag.Comment(), &tag.Composer(), &tag.EncodedBy(), &tag.Copyright(),
                                  &tag.Language(), &tag.URL()})
    fuzzCheck(wellFormedUtf8(*text), "texts are well-formed UTF-8");
  // The cast wraps as the stored field does: a track text whose number is 65537 must give track 1.
  fuzzCheck(tag.Track() == static_cast<std::uint16_t>(trackNumberOfTagText(tag.TrackText())),
            "the track is the low 16 bits of the track text's number");
  return 0;
}
