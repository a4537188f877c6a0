// A row's whole-tag save and its remove on one arbitrary file: either the save fails and the file is
// byte-identical, or every key it changed reads back with exactly the values it was given and the
// audio keeps its checksum; the remove that follows reads back cleanly and keeps the audio too; never
// a "~" file left. The core's check of the audio is on for half the inputs and off for the others,
// where a writer that would change the audio is caught here rather than refused.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/errors.h"
#include "rowcommon.h"
#include "core/audiocheck.h"
#include "core/panelview.h"
#include "core/tagsave.h"

namespace {

// Panel texts, every box edited: what the window's save of the eight boxes changes.
const std::array<audiotag, 4> panelSets = {{
    {"Title", "Artist", "Album", "7", "2024", "Rock", "A comment", "(c) Velmora"},
    {},
    {"Grüße aus Köln", "日本語のアーティスト", "Ωmega", "12", "1999", "Électro", "naïve ☃", "© 2024"},
    {std::string(200, 't'), std::string(120, 'a'), std::string(200, 'l'), "255", "2000-01-01",
     "Genre", std::string(200, 'c'), std::string(100, 'r')},
}};

// A sound 1 x 1 RGB PNG.
constexpr std::uint8_t smallPng[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
    0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0x38, 0xE0, 0xA0, 0x00, 0x00, 0x02, 0xE4, 0x01, 0x21, 0x81,
    0x25, 0xC8, 0xC8, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

PictureEdit frontCover() {
  PictureEdit edit;
  edit.action = PictureEdit::Action::SetFront;
  edit.picture.mimeType = "image/png";
  edit.picture.width = 1;
  edit.picture.height = 1;
  edit.picture.depth = 24;
  edit.picture.data.assign(std::begin(smallPng), std::end(smallPng));
  return edit;
}

constexpr std::size_t changeSetCount = panelSets.size() + 4;

// The change set the input picks: the panel's boxes, or keys as the command line and the Extended
// page give them (several values, a key of the user's, number and total, removals, additions, a cover).
TagChanges changeSet(const FormatRow& row, const std::string& path, std::size_t pick) {
  using Kind = KeyChange::Kind;
  TagChanges changes;
  if (pick < panelSets.size()) {
    EditedFields every;
    every.fill(true);
    changes.keys = panelChanges(path, panelSets[pick], every);
    return changes;
  }
  switch (pick - panelSets.size()) {
    case 0:
      changes.keys = {{Kind::set, "ARTIST", {"First Artist", "Second Artist"}},
                      {Kind::set, "Velmora Fuzz Key", {"one", "two"}},
                      {Kind::set, "TRACKNUMBER", {"3"}},
                      {Kind::set, "ALBUM", {"Album"}}};
      if (row.declaration->storesKey("TRACKTOTAL")) changes.keys.push_back({Kind::set, "TRACKTOTAL", {"12"}});
      break;
    case 1:
      changes.keys = {{Kind::unset, "TITLE", {}}, {Kind::set, "GENRE", {"Jazz"}}, {Kind::unset, "COMMENT", {}}};
      break;
    case 2:
      changes.keys = {{Kind::add, "ARTIST", {"Added Artist"}}, {Kind::add, "GENRE", {"Pop", "Soul"}}};
      break;
    default:
      changes.keys = {{Kind::set, "TITLE", {"With a cover"}}};
      changes.cover = frontCover();
      break;
  }
  return changes;
}

// The tag the changes make of before, built here apart from the save's own resolution. No save writes
// an empty value, though a file may hold one (a Vorbis comment "BPM=") that a key's change keeps.
Tag expectedTag(const FormatRow& row, const Tag& before, const TagChanges& changes) {
  Tag expected = before;
  for (const KeyChange& change : changes.keys) {
    const std::string key = tagKey(change.key);
    if (!row.declaration->storesKey(key)) continue;
    switch (change.kind) {
      case KeyChange::Kind::set: expected.setValues(key, change.values); break;
      case KeyChange::Kind::unset: expected.setValues(key, {}); break;
      case KeyChange::Kind::add:
        for (const std::string& value : change.values) expected.addValue(key, value);
        break;
    }
  }
  for (TagField& field : expected.fields) std::erase(field.values, std::string());
  return expected;
}

std::string joined(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "\"" : ", \"") + escaped(value) + "\"";
  return "[" + text + "]";
}

// The ".ape" row reads no tag of a file shorter than 128 bytes (where it would look for an ID3v1 tag),
// which a save that drops items can leave of a small file.
bool tagReadable(std::size_t fileSize) { return std::string_view(FUZZ_EXTENSION) != ".ape" || fileSize >= 128; }

void checkReadsBack(const FormatRow& row, const std::string& path, const Tag& before, const TagChanges& changes,
                    std::size_t fileSize) {
  Tag after;
  const bool read = static_cast<bool>(readWholeTag(path, after));
  if (!read && !tagReadable(fileSize)) return;
  fuzzCheck(read, "a saved tag reads back whole");
  checkWholeTag(after);
  const Tag expected = expectedTag(row, before, changes);
  for (const KeyChange& change : changes.keys) {
    const std::string key = tagKey(change.key);
    if (after.valuesOf(key) == expected.valuesOf(key)) continue;
    std::fprintf(stderr, "%s: saved %s, read back %s\n", key.c_str(), joined(expected.valuesOf(key)).c_str(),
                 joined(after.valuesOf(key)).c_str());
    fuzzCheck(false, "saved values read back");
  }
  if (changes.cover.action == PictureEdit::Action::SetFront) {
    const bool shown = std::any_of(after.pictures.begin(), after.pictures.end(), [&](const Picture& picture) {
      return picture.type == PictureFrontCover && picture.data == changes.cover.picture.data;
    });
    fuzzCheck(shown, "the saved front cover reads back");
  }
}

// The checksum of the file's audio as the row locates it; nothing when it cannot be found.
std::optional<std::uint64_t> audioOf(const FormatRow& row, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  const std::optional<std::uint64_t> checksum = audioChecksum(*row.declaration, fd);
  ::close(fd);
  return checksum;
}

bool run(const auto& operation) {
  try {
    return operation();
  } catch (const VelmoraError&) {
    return false;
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
  const TagChanges changes = changeSet(row, path, hash % changeSetCount);
  setAudioCheck((hash / changeSetCount) % 2 == 0);

  Tag before;
  const bool readBefore = static_cast<bool>(readWholeTag(path, before));
  const std::optional<std::uint64_t> audioBefore = audioOf(row, path);
  SavedTag saved;
  const RowResult result = saveTagChanges(path, changes, &saved);
  fuzzCheck(!result.raised || !result.messages.empty(), "a raised result says why");
  fuzzCheck(!file.hasLeftovers(), "no file is left beside the saved one");
  if (!result) {
    fuzzCheck(file.contents() == original, "a failed save leaves the file byte-identical");
  } else {
    fuzzCheck(readBefore && saved.before == before, "the save starts from the tag the file holds");
    fuzzCheck(audioOf(row, path) == audioBefore, "a save keeps the checksum of the audio");
    checkReadsBack(row, path, before, changes, file.contents().size());
  }

  // A second tag of the same kind under the first may come to light, so the record need not be empty.
  const std::optional<std::uint64_t> audioBeforeRemoval = audioOf(row, path);
  if (run([&] { return static_cast<bool>(row.remove(path)); }))
    fuzzCheck(audioOf(row, path) == audioBeforeRemoval, "a removal keeps the checksum of the audio");
  fuzzCheck(!file.hasLeftovers(), "no file is left beside the stripped one");
  audiotag stripped;
  run([&] { row.readTag(path, stripped); return true; });
  checkTagText(stripped);
  Tag strippedWhole;
  if (readWholeTag(path, strippedWhole)) checkWholeTag(strippedWhole);
  return 0;
}
