// The APE tag reader (footer, ID3v1 shift, items, both versions) on one arbitrary file.
#include <cstdint>

#include "formats/apetag.h"
#include "fuzzfile.h"
#include "utf8check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file;
  static TAPEtag tag;
  const bool read = tag.ReadTag(file.hold(data, size));
  fuzzCheck(read == (size >= 128), "the footer area is read exactly when the file holds 128 bytes");
  fuzzCheck(tag.Exists() || (tag.TagSize() == 0 && tag.Title().empty() && tag.Track() == 0),
            "no tag leaves the fields reset");
  for (const std::string* text : {&tag.Title(), &tag.Artist(), &tag.Album(), &tag.Year(), &tag.Genre(),
                                  &tag.Comment(), &tag.Copyright()}) {
    fuzzCheck(wellFormedUtf8(*text), "texts are well-formed UTF-8");
    fuzzCheck(text->size() <= 250 * 3, "values are cut to 250 bytes before conversion");
  }
  return 0;
}
