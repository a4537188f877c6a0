/*
 * Connects the layout analysis, the item reader and the writer: reading hands over the "moov"
 * bytes with their item atoms, saving passes a builder that the writer calls with both.
 */
#include "formats/mp4/mp4wholetag.h"

#include "formats/mp4/mp4file.h"
#include "formats/mp4/mp4items.h"
#include "formats/mp4/mp4writer.h"
#include "platform/inputfile.h"

std::optional<Tag> readMp4WholeTag(const std::string& fileName) {
  InputFile file;
  Mp4Layout layout;
  if (!analyseMp4(fileName, file, layout) || !layout.sound) return std::nullopt;
  return readIlstTag(layout.moovBytes, layout.items.atoms);
}

bool saveMp4TagEdit(const std::string& fileName, const TagEdit& edit) {
  return writeMp4Ilst(fileName, [&edit](ByteSpan bytes, const std::vector<Mp4Atom>& items) {
    return editedIlstBody(bytes, items, edit);
  });
}
