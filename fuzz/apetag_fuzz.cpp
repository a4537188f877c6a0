// The APE tag reader (footer, ID3v1 shift, items, both versions) on one arbitrary file.
#include <cstdint>

#include "formats/ape/apetag.h"
#include "fuzzfile.h"
#include "utf8check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static TAPEtag tag;
  const bool read = tag.ReadTag(file.hold(data, size));
  // The footer lies in front of an ID3v1 tag, so files of 128 to 159 bytes may have none to read.
  fuzzCheck(size >= 128 || !read, "a file shorter than 128 bytes cannot be read");
  fuzzCheck(size < 160 || read, "the footer area of a file of 160 bytes or more is read");
  fuzzCheck(tag.Exists() || (tag.TagSize() == 0 && tag.Title().empty() && tag.Track() == 0),
            "no tag leaves the fields reset");
  for (const std::string* text : {&tag.Title(), &tag.Artist(), &tag.Album(), &tag.Year(), &tag.Genre(),
                                  &tag.Comment(), &tag.Copyright()}) {
    fuzzCheck(wellFormedUtf8(*text), "texts are well-formed UTF-8");
    fuzzCheck(text->size() <= 250 * 3, "values are cut to 250 bytes before conversion");
  }
  return 0;
}
