/*
 * Builds the table that leads from a file's extension to its tag operations. The constructor makes
 * the format objects first and hands them to the rows, and rowFor then searches those rows.
 */
#include "workbench/dispatch.h"

#include "analysis/apeinfo.h"
#include "analysis/mpegaudio.h"
#include "formats/apetag.h"
#include "formats/id3v2.h"
#include "formats/oggvorbis.h"
#include "workbench/formatrows.h"

struct TagDispatch::FormatObjects {
  TID3v2 id3v2;
  TMPEGaudio mpeg;
  TOggVorbis ogg;
  TAPEtag apeTag;
  TMonkey monkey;
};

TagDispatch::TagDispatch() : objects_(std::make_unique<FormatObjects>()) {
  // Rows in the order ".mp3", ".ogg", ".ape", ".wma".
  rows_.push_back(makeMp3Row(objects_->id3v2, objects_->mpeg));
  rows_.push_back(makeOggRow(objects_->ogg));
  rows_.push_back(makeApeRow(objects_->apeTag, objects_->monkey));
  rows_.push_back(makeWmaRow());
}

// Defined here because unique_ptr can only delete FormatObjects where the struct is complete.
TagDispatch::~TagDispatch() = default;

const FormatRow* TagDispatch::rowFor(const std::string& fileName) const {
  const std::string extension = lowerExtension(fileName);
  for (const FormatRow& row : rows_)
    if (row.extension == extension) return &row;
  // An extension without a row gives null, which callers must check.
  return nullptr;
}
