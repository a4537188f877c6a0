// A row's save and remove on one arbitrary file: either the save fails and the file is byte-identical,
// or the new values read back; the remove that follows reads back cleanly; never a "~" file left.
#include <array>
#include <cstdio>
#include <cstdint>
#include <string_view>

#include "formats/ogg/oggvorbis.h"
#include "platform/errors.h"
#include "rowcommon.h"

namespace {

// Panel texts that every format stores and gives back unchanged; the input picks one set.
const std::array<audiotag, 4> valueSets = {{
    {"Title", "Artist", "Album", "7", "2024", "Rock", "A comment", "(c) Velmora"},
    {},
    {"Grüße aus Köln", "日本語のアーティスト", "Ωmega", "12", "1999", "Électro", "naïve ☃", "© 2024"},
    {std::string(200, 't'), std::string(120, 'a'), std::string(200, 'l'), "255", "2000-01-01",
     "Genre", std::string(200, 'c'), std::string(100, 'r')},
}};

// Fields whose saved value the row's reader gives back.
bool roundTrips(std::size_t field) {
  const std::string_view extension = FUZZ_EXTENSION;
  return !(extension == ".ogg" && field == 7);  // the Copyright box shows the vendor string
}

// Whether the row's reader shows the file's tag as saved: the ".ogg" row shows nothing of a stream
// it does not accept (three channels, no play time), though its save writes the comments; an ASF
// header with a second content description object (which the format allows once) shows that one's
// texts once the save has dropped the first for being empty.
bool readerShowsTag(const std::string& path, std::string_view original) {
  const std::string_view extension = FUZZ_EXTENSION;
  if (extension == ".wma") {
    static constexpr char contentDescription[] = "\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
    const std::string_view guid(contentDescription, 16);
    const auto first = original.find(guid);
    return first == std::string_view::npos || original.find(guid, first + 1) == std::string_view::npos;
  }
  if (extension != ".ogg") return true;
  TOggVorbis ogg;
  return ogg.ReadFile(path) && ogg.IsValid();
}

// The ".wma" save cannot tell a file its editor failed to open: it reports success and changes nothing.
constexpr bool saveMayFailSilently = std::string_view(FUZZ_EXTENSION) == ".wma";

bool run(const auto& operation) {
  try {
    return operation();
  } catch (const VelmoraError&) {
    return false;
  }
}

void checkReadsBack(const FormatRow& row, const std::string& path, const audiotag& expected) {
  audiotag got;
  run([&] { row.readTag(path, got); return true; });
  for (std::size_t i = 0; i < AudiotagFieldNames.size(); ++i) {
    if (!roundTrips(i) || audiotagField(got, i) == audiotagField(expected, i)) continue;
    std::fprintf(stderr, "%s: saved \"%s\", read back \"%s\"\n", AudiotagFieldNames[i],
                 audiotagField(expected, i).c_str(), audiotagField(got, i).c_str());
    fuzzCheck(false, "saved values read back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchFile file(std::string("fuzz") + FUZZ_EXTENSION);
  const FormatRow& row = fuzzedRow();
  const std::string& path = file.hold(data, size);
  const std::string original(reinterpret_cast<const char*>(data), size);

  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
  const audiotag& values = valueSets[hash % valueSets.size()];

  const bool saved = run([&] { return static_cast<bool>(row.save(path, values)); });
  fuzzCheck(!file.hasLeftovers(), "no file is left beside the saved one");
  const std::string afterSave = file.contents();
  if (!saved || (saveMayFailSilently && afterSave == original))
    fuzzCheck(afterSave == original, "a failed save leaves the file byte-identical");
  else if (readerShowsTag(path, original))
    checkReadsBack(row, path, values);

  // A second tag of the same kind under the first may come to light, so the record need not be empty.
  run([&] { row.remove(path); return true; });
  fuzzCheck(!file.hasLeftovers(), "no file is left beside the stripped one");
  audiotag stripped;
  run([&] { row.readTag(path, stripped); return true; });
  checkTagText(stripped);
  return 0;
}
