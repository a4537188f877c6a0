// taglib-lister FOLDER: the rows of velmora-tag list, read by TagLib (fast audio properties, files
// opened read-only). taglib-lister --properties FILE...: every file's property map, KEY=VALUE a line,
// as velmora-tag show --all prints the whole tag. The peer the benchmarks compare velmora-tag with.
#include <taglib/fileref.h>
#include <taglib/tag.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>

#include <cmath>
#include <cstring>

#include "listerfolder.h"

namespace {

int printProperties(int count, char** paths) {
  for (int i = 0; i < count; ++i) {
    TagLib::FileStream stream(paths[i], true);
    const TagLib::FileRef ref(&stream, false);
    std::printf("==> %s <==\n", paths[i]);
    if (ref.isNull()) continue;
    for (const auto& [key, values] : ref.file()->properties())
      for (const TagLib::String& value : values)
        std::printf("%s=%s\n", key.toCString(true), value.toCString(true));
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--properties") == 0) return printProperties(argc - 2, argv + 2);
  if (argc != 2) {
    std::fprintf(stderr, "usage: taglib-lister FOLDER | taglib-lister --properties FILE...\n");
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
