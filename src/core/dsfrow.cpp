// The ".dsf" row: the ID3v2 tag at the metadata offset, play time from the fmt chunk.
#include "core/containedrows.h"
#include "formats/riff/dsffile.h"

const RowDeclaration& dsfrowDeclaration() {
  static const RowDeclaration declaration = containedRowDeclaration(dsfContainer(), {
      .extensions = {".dsf"},
      .settingsKey = "dsf",
      .caption = "DSF",
      .place = 10,
  });
  return declaration;
}
