// The ".wav" row: the ID3v2 tag of its "id3 " chunk, the LIST/INFO texts where the tag has none,
// play time from "fmt " and the size of "data".
#include "core/containedrows.h"
#include "formats/riff/formcontainers.h"

const RowDeclaration& wavrowDeclaration() {
  static const RowDeclaration declaration = containedRowDeclaration(wavContainer(), {
      .extensions = {".wav"},
      .settingsKey = "wav",
      .caption = "WAV",
      .place = 8,
  });
  return declaration;
}
