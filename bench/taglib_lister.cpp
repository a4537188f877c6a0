// taglib-lister FOLDER: the rows of velmora-tag list, read by TagLib (fast audio properties, files
// opened read-only). The peer the benchmarks compare velmora-tag with.
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>

#include <cmath>

#include "listerfolder.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: taglib-lister FOLDER\n");
    return 2;
  }
  for (const ListedFile& file : scanFolder(argv[1])) {
    TagLib::FileStream stream(file.path.c_str(), true);
    const TagLib::FileRef ref(&stream, true, TagLib::AudioProperties::Fast);
    std::string title, artist;
    long seconds = 0;
    if (!ref.isNull() && ref.tag() != nullptr) {
      title = ref.tag()->title().to8Bit(true);
      artist = ref.tag()->artist().to8Bit(true);
    }
    if (!ref.isNull() && ref.audioProperties() != nullptr)
      seconds = std::lround(ref.audioProperties()->lengthInMilliseconds() / 1000.0);
    printRow(file, title, artist, seconds);
  }
  return 0;
}
