/*
 * Picks the cover reader and writer for a file by its extension, so that callers need not know the
 * tag formats. The three public functions look the file up in one fixed table and pass the work to
 * the row found. The save functions here first read the whole tag into a fresh object and give up
 * if that fails, then write it back with the picture edit.
 */
#include "workbench/covers.h"

#include <array>
#include <functional>

#include "formats/apepictures.h"
#include "formats/apetag.h"
#include "formats/id3v2.h"
#include "formats/id3v2pictures.h"
#include "formats/oggpictures.h"
#include "formats/wmapictures.h"
#include "formats/audiotag.h"

namespace {

struct CoverRow {
  const char* extension;
  std::function<std::optional<Picture>(const std::string&)> read;
  std::function<bool(const std::string&, const PictureEdit&)> save;
};

// The fields are saved as read, so a read cut short would lose some of them.
bool saveMp3Cover(const std::string& fileName, const PictureEdit& edit) {
  TID3v2 id3v2;
  if (!id3v2.ReadTag(fileName) || id3v2.ReadFailed()) return false;
  return id3v2.SaveTag(fileName, edit);
}

bool saveOggCover(const std::string& fileName, const PictureEdit& edit) {
  TOggVorbis ogg;
  if (!ogg.ReadFile(fileName) || !ogg.IsValid() || ogg.ReadFailed()) return false;
  return ogg.SaveTag(fileName, edit);
}

bool saveApeCover(const std::string& fileName, const PictureEdit& edit) {
  TAPEtag apeTag;
  if (!apeTag.ReadTag(fileName) || apeTag.ReadFailed()) return false;
  return apeTag.SaveTag(fileName, edit);
}

// Built at the first call and kept until the program ends, so the pointers from coverRowFor stay
// valid.
const std::array<CoverRow, 4>& coverRows() {
  static const std::array<CoverRow, 4> rows = {{
      {".mp3", readId3v2FrontCover, saveMp3Cover},
      {".ape", readApeFrontCover, saveApeCover},
      {".ogg", readOggFrontCover, saveOggCover},
      {".wma", readWmaFrontCover, saveWmaCover},
  }};
  return rows;
}

const CoverRow* coverRowFor(const std::string& fileName) {
  const std::string extension = lowerExtension(fileName);
  for (const CoverRow& row : coverRows())
    if (extension == row.extension) return &row;
  return nullptr;
}

}  // namespace

bool rowHasCovers(const std::string& fileName) { return coverRowFor(fileName) != nullptr; }

std::optional<Picture> readFrontCover(const std::string& fileName) {
  const CoverRow* row = coverRowFor(fileName);
  // A file without a row gives no picture, the same answer as a null read result.
  return row ? row->read(fileName) : std::nullopt;
}

// False means either that the extension has no row or that the row's save failed.
bool saveCoverEdit(const std::string& fileName, const PictureEdit& edit) {
  const CoverRow* row = coverRowFor(fileName);
  return row && row->save(fileName, edit);
}
