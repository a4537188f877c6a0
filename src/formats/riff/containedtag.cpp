/*
 * Reads, edits and removes an ID3v2 tag through the two functions of a TagContainer, so nothing
 * here depends on the container's format. Each operation asks for the layout first and goes on
 * from the tag's location in it. Saving and removing open a FileEditSession before that look and
 * keep it until the write is over; they write over the old tag or through a replacement file.
 */
#include "formats/riff/containedtag.h"

#include "formats/id3v2/id3v2wholetag.h"
#include "platform/files.h"

namespace {

// The layout of a file that a save may change, with the reason when it may not.
struct SavableLayout {
  std::optional<ContainerLayout> layout;
  RowResult refused = RowResult::failed();
};

// Returning {} means a plain failure, because refused starts out as one; only a refusal carries a
// text, with the file name behind it.
SavableLayout savableLayout(const TagContainer& container, const FileEditSession& session, const std::string& fileName) {
  InputFile file;
  if (!file.open(session.path())) return {};
  auto layout = container.layout(file);
  if (!layout || layout->damaged) return {};
  if (!layout->refusal.empty()) return {std::nullopt, RowResult::failed({layout->refusal + ": " + fileName})};
  return {std::move(layout)};
}

// The order of the chain matters: commit comes last and is not reached when an earlier step fails.
bool rewrite(const TagContainer& container, const FileEditSession& session, std::optional<std::string_view> tag) {
  InputFile source;
  ReplacementFile replacement(session);
  return source.open(session.path()) && replacement.create() && container.copyWithTag(source, replacement, tag) &&
         replacement.commit();
}

// Where an edit finds the tag: a file without one has one of no bytes.
ID3v2Location editedLocation(const ContainerLayout& layout) { return layout.tag.value_or(ID3v2Location{0, 0}); }

}  // namespace

ContainedView readContainedView(const TagContainer& container, TID3v2& id3v2, const std::string& fileName) {
  ContainedView view;
  // Cleared before the first return, so a file that cannot be opened does not leave the last
  // file's tag in the caller's object.
  id3v2.ResetData();
  InputFile file;
  if (!file.open(fileName)) return view;
  const auto layout = container.layout(file);
  if (!layout) return view;
  view.duration = layout->duration;
  if (layout->tag) id3v2.ReadTag(fileName, *layout->tag);
  if (id3v2.Exists()) view.fields = id3v2PanelFields(id3v2);
  // Each field falls back on its own: a tag with a title but no artist shows its title beside the
  // container's artist.
  for (std::size_t field = 0; field < AudiotagFieldKeys.size(); ++field)
    if (std::string& shown = audiotagField(view.fields, field); shown.empty())
      shown = audiotagField(layout->ownFields, field);
  return view;
}

RowResult readContainedWholeTag(const TagContainer& container, const std::string& fileName, Tag& tag) {
  InputFile file;
  if (!file.open(fileName)) return RowResult::failed();
  const auto layout = container.layout(file);
  if (!layout || layout->damaged) return RowResult::failed();
  if (!layout->tag) {
    // No tag is a success with an empty one; the failures leave the caller's tag as it was.
    tag = {};
    return RowResult::done();
  }
  auto read = readId3v2WholeTagAt(fileName, *layout->tag);
  if (!read) return RowResult::failed();
  tag = std::move(*read);
  return RowResult::done();
}

RowResult saveContainedTagEdit(const TagContainer& container, const std::string& fileName, const TagEdit& edit) {
  const FileEditSession session(fileName);
  if (!session.isOpen()) return RowResult::failed();
  const SavableLayout found = savableLayout(container, session, fileName);
  if (!found.layout) return found.refused;
  auto edited = editedId3v2Tag(session.path(), editedLocation(*found.layout), edit);
  if (!edited) return RowResult::failed();
  // Stands behind the layout check, so even an edit that changes nothing fails on a file that may
  // not be saved.
  if (edit.changesNothing() || !id3v2EditWrites(*edited)) return RowResult::done();
  const auto tag = TID3v2::TagBytes(*edited);
  if (!tag) return RowResult::failed();
  // Without a rebuild the new bytes go over the old ones and the container's sizes stay right;
  // otherwise those sizes change too, which takes a copy.
  if (!edited->rebuild) {
    UpdateFile file;
    const bool written = file.open(session) &&
                         file.writeAt(edited->start, tag->data(), static_cast<std::int32_t>(tag->size())) && file.flush();
    return written ? RowResult::done() : RowResult::failed();
  }
  return rewrite(container, session, *tag) ? RowResult::done() : RowResult::failed();
}

RowResult removeContainedTag(const TagContainer& container, const std::string& fileName) {
  const FileEditSession session(fileName);
  if (!session.isOpen()) return RowResult::failed();
  const SavableLayout found = savableLayout(container, session, fileName);
  if (!found.layout) return found.refused;
  if (!found.layout->tag) return RowResult::failed();
  return rewrite(container, session, std::nullopt) ? RowResult::done() : RowResult::failed();
}

std::optional<AudioRegion> containedAudioRegion(const TagContainer& container, InputFile& file) {
  const auto layout = container.layout(file);
  // A damaged layout may already hold ranges, but they are not given out.
  if (!layout || layout->damaged || layout->audio.empty()) return std::nullopt;
  return layout->audio;
}
