// The ".aiff" row (also ".aif" and ".aifc"): the ID3v2 tag of its "ID3 " chunk, the NAME, AUTH,
// ANNO and "(c) " texts where the tag has none, play time from COMM.
#include "core/containedrows.h"
#include "formats/riff/formcontainers.h"

const RowDeclaration& aiffrowDeclaration() {
  static const RowDeclaration declaration = containedRowDeclaration(aiffContainer(), {
      .extensions = {".aiff", ".aif", ".aifc"},
      .settingsKey = "aiff",
      .caption = "AIFF",
      .place = 9,
  });
  return declaration;
}
