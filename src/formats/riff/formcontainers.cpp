/*
 * Gives the WAV and AIFF kinds their layout and copy functions over the same chunk list. A layout
 * joins readChunkForm's result with the kind's play time and texts, and counts as damaged when a
 * chunk the kind needs is absent. Both copies go through copyFormWithTag, which reads the form
 * anew, puts the new tag chunk where the old one was and writes a matching form size.
 */
#include "formats/riff/formcontainers.h"

#include <limits>

#include "formats/riff/aifffile.h"
#include "formats/riff/chunks.h"
#include "formats/riff/wavfile.h"
#include "platform/files.h"

namespace {

// Either spelling counts in both kinds, and the first in file order wins; a copy leaves a second
// one in place.
const Chunk* tagChunk(const ChunkForm& form) {
  for (const Chunk& chunk : form.chunks)
    if (chunk.id == "id3 " || chunk.id == "ID3 ") return &chunk;
  return nullptr;
}

// The form's own part of the layout; the audio and the play time are the kind's.
ContainerLayout formLayout(const ChunkForm& form) {
  ContainerLayout layout;
  layout.damaged = form.damaged;
  if (const Chunk* tag = tagChunk(form)) layout.tag = ID3v2Location{tag->dataPosition(), tag->size};
  return layout;
}

std::optional<ContainerLayout> wavLayout(InputFile& file) {
  const auto form = readChunkForm(file);
  if (!form || form->bigEndian) return std::nullopt;
  ContainerLayout layout = formLayout(*form);
  const Chunk* data = form->find("data");
  if (!data || !form->find("fmt ")) layout.damaged = true;
  if (data) addRange(layout.audio, data->dataPosition(), data->size);
  layout.duration = wavDuration(file, *form);
  layout.ownFields = wavInfoFields(file, *form);
  // A refusal, not damage: the tag and the audio can still be read.
  if (form->largeForm) layout.refusal = "A WAV file over 4 GiB (RF64) cannot be saved";
  return layout;
}

std::optional<ContainerLayout> aiffLayout(InputFile& file) {
  const auto form = readChunkForm(file);
  if (!form || !form->bigEndian) return std::nullopt;
  ContainerLayout layout = formLayout(*form);
  if (!form->find("COMM")) layout.damaged = true;
  if (const Chunk* sound = form->find("SSND")) addRange(layout.audio, sound->dataPosition(), sound->size);
  layout.duration = aiffDuration(file, *form);
  layout.ownFields = aiffTextFields(file, *form);
  return layout;
}

// The form with the tag's chunk (none: without it) where the old one was, else at the end of the form.
bool copyFormWithTag(InputFile& source, ReplacementFile& replacement, std::optional<std::string_view> tag,
                     std::string_view newChunkId) {
  const auto form = readChunkForm(source);
  if (!form || form->damaged || form->largeForm || form->chunks.empty()) return false;
  if (tag && tag->size() > std::numeric_limits<std::uint32_t>::max()) return false;
  const Chunk* old = tagChunk(*form);
  // With no old tag the cut is empty and lies at the form's end, so the same steps insert there.
  std::int64_t cutFrom = form->end, cutTo = form->end;
  std::string inserted;
  if (old) {
    cutFrom = old->position;
    cutTo = old->end;
  } else if (const Chunk& last = form->chunks.back(); last.end < last.dataPosition() + last.size + (last.size & 1)) {
    inserted += '\0';  // the pad byte the form's last chunk went without
  }
  if (tag) {
    // An old chunk keeps its spelling, so "ID3 " in a WAV stays "ID3 "; newChunkId serves a first
    // tag.
    inserted += chunkHeader(*form, old ? std::string_view(old->id) : newChunkId, static_cast<std::uint32_t>(tag->size()));
    inserted += *tag;
    if (tag->size() & 1) inserted += '\0';
  }
  // With the form's end at 1008, an old chunk of 20 bytes and a new tag of 31 (8 + 31 + 1 pad byte
  // = 40 inserted), the size becomes 1008 - 8 - 20 + 40 = 1020.
  const std::int64_t formSize = form->end - 8 - (cutTo - cutFrom) + static_cast<std::int64_t>(inserted.size());
  if (formSize > std::numeric_limits<std::uint32_t>::max()) return false;
  std::string header = chunkHeader(*form, form->bigEndian ? "FORM" : "RIFF", static_cast<std::uint32_t>(formSize));
  header += form->formType;
  const auto write = [&](const std::string& bytes) {
    return replacement.write(bytes.data(), static_cast<std::int32_t>(bytes.size()));
  };
  // The first 12 bytes are written new, so copying starts at 12 and skips what lies between
  // cutFrom and cutTo.
  return write(header) && replacement.copyFrom(source, 12, cutFrom - 12) && write(inserted) &&
         replacement.copyFrom(source, cutTo);
}

bool copyWavWithTag(InputFile& source, ReplacementFile& replacement, std::optional<std::string_view> tag) {
  return copyFormWithTag(source, replacement, tag, "id3 ");
}

bool copyAiffWithTag(InputFile& source, ReplacementFile& replacement, std::optional<std::string_view> tag) {
  return copyFormWithTag(source, replacement, tag, "ID3 ");
}

}  // namespace

// One object serves all callers and lives to the program's end, so the reference may be kept.
const TagContainer& wavContainer() {
  static const TagContainer container{wavLayout, copyWavWithTag};
  return container;
}

const TagContainer& aiffContainer() {
  static const TagContainer container{aiffLayout, copyAiffWithTag};
  return container;
}
