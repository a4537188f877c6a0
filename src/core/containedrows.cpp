/*
 * Builds the row and the declaration for a file type whose ID3v2 tag sits in a container. Each
 * operation is a small function that hands its TagContainer to the shared contained-tag code, so a
 * row file supplies only its container and its own declaration fields.
 */
#include "core/containedrows.h"

#include "core/familyrows.h"

namespace {

// The container is captured by reference and must outlive the row. Reading and listing share one
// TID3v2, kept alive by the two functions. Both answer done whatever the view holds; a
// VelmoraError raised on the way becomes a result in TagDispatch.
FormatRow makeContainedRow(const TagContainer& container) {
  const auto id3v2 = std::make_shared<TID3v2>();
  FormatRow row;
  row.readTag = [&container, id3v2](const std::string& fileName, audiotag& tag) {
    tag = readContainedView(container, *id3v2, fileName).fields;
    return RowResult::done();
  };
  row.listEntry = [&container, id3v2](const std::string& fileName, ListEntry& entry) {
    const ContainedView view = readContainedView(container, *id3v2, fileName);
    entry = listEntryOf(view.duration, view.fields);
    return RowResult::done();
  };
  row.remove = [&container](const std::string& path) { return removeContainedTag(container, path); };
  return row;
}

}  // namespace

RowDeclaration containedRowDeclaration(const TagContainer& container, RowDeclaration own) {
  own.make = [&container] { return makeContainedRow(container); };
  own.carriesPictures = true;
  own.readWholeTag = [&container](const std::string& fileName, Tag& tag) {
    return readContainedWholeTag(container, fileName, tag);
  };
  own.saveTagEdit = [&container](const std::string& fileName, const TagEdit& edit) {
    return saveContainedTagEdit(container, fileName, edit);
  };
  own.audioRegion = [&container](InputFile& file) { return containedAudioRegion(container, file); };
  own.panelFallbacks = id3v2PanelFallbacks();
  return own;
}
