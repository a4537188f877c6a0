#include "workbench/dispatch.h"

#include "workbench/formatrows.h"

struct TagDispatch::FormatObjects {};

TagDispatch::TagDispatch() : objects_(std::make_unique<FormatObjects>()) {
  // Rows in the order ".mp3", ".ogg", ".ape", ".wma".
  rows_.push_back(makeWmaRow());
}

TagDispatch::~TagDispatch() = default;

const FormatRow* TagDispatch::rowFor(const std::string& fileName) const {
  const std::string extension = lowerExtension(fileName);
  for (const FormatRow& row : rows_)
    if (row.extension == extension) return &row;
  return nullptr;
}
