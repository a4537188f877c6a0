// The ID3v1 reader on one arbitrary file.
#include <cstdint>
#include <cstring>

#include "formats/id3v2/id3v1.h"
#include "fuzzfile.h"
#include "utf8check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  // One tag object serves all inputs, so the reset checks at the end also catch fields kept from
  // an earlier file.
  static TID3v1 tag;
  const bool read = tag.ReadTag(file.hold(data, size));
  fuzzCheck(read == (size >= 128), "the tag area is read exactly when the file holds 128 bytes");
  // read has to come first: the check above ties it to size >= 128, without which data + size -
  // 128 would point in front of the buffer.
  fuzzCheck(tag.Exists() == (read && std::memcmp(data + size - 128, "TAG", 3) == 0),
            "a tag exists exactly when the last 128 bytes begin with TAG");
  fuzzCheck(tag.TagVersion() == 1 || tag.TagVersion() == 2, "version 1.0 or 1.1");
  fuzzCheck(tag.TagVersion() == 2 || tag.Track() == 0, "only version 1.1 has a track");
  for (const std::string* text : {&tag.Title(), &tag.Artist(), &tag.Album(), &tag.Year(), &tag.Comment()})
    fuzzCheck(wellFormedUtf8(*text), "texts are well-formed UTF-8");
  if (!tag.Exists())
    fuzzCheck(tag.Title().empty() && tag.GenreIndex() == 255, "no tag leaves the fields reset");
  return 0;
}
