// An ID3v2 tag inside a container file (WAV, AIFF, DSF): the ID3v2 code reads and edits the tag's
// bytes where the container keeps them, and the container says where that is, where its audio lies
// and how a copy of the file takes a tag of another size.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/common/audioregion.h"
#include "formats/common/audiotag.h"
#include "formats/common/rowresult.h"
#include "formats/common/tag.h"
#include "formats/id3v2/id3v2.h"

class InputFile;
class ReplacementFile;

// What the tag operations need of a container file.
struct ContainerLayout {
  std::optional<ID3v2Location> tag;  // the bytes of the tag's chunk, when the file has one
  AudioRegion audio;
  double duration = 0;
  audiotag ownFields;  // the container's own texts, shown where the tag has no value
  // A size does not fit: a save could lose what the file holds, so none is made.
  bool damaged = false;
  // Why no save may change the file, although it is read; empty when one may.
  std::string refusal;
};

// One kind of container.
struct TagContainer {
  // None when the file is not of the kind.
  std::optional<ContainerLayout> (*layout)(InputFile& file);
  // Writes the file with the tag's bytes in place of its old ones (none: without a tag) to the
  // replacement; false when the file cannot hold them.
  bool (*copyWithTag)(InputFile& source, ReplacementFile& replacement, std::optional<std::string_view> tag);
};

// The panel's fields and the play time: the tag's fields, the container's own texts where the tag
// has none. A file that cannot be read gives the empty record and 0 s.
struct ContainedView {
  audiotag fields;
  double duration = 0;
};
ContainedView readContainedView(const TagContainer& container, TID3v2& id3v2, const std::string& fileName);

// The whole tag; failed when the file is not of the kind, its layout is damaged or its tag cannot be
// read whole. A file without a tag has an empty one.
RowResult readContainedWholeTag(const TagContainer& container, const std::string& fileName, Tag& tag);
// Applies the edit to the tag: in place when the new tag fits the old one's bytes, else through a copy
// of the file whose sizes take the new tag. Failed, the file untouched, when it may not be saved.
RowResult saveContainedTagEdit(const TagContainer& container, const std::string& fileName, const TagEdit& edit);
// Takes the tag out of the file; failed when it has none or may not be saved.
RowResult removeContainedTag(const TagContainer& container, const std::string& fileName);
std::optional<AudioRegion> containedAudioRegion(const TagContainer& container, InputFile& file);
