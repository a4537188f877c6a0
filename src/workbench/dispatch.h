// The dispatch table: for each audio extension, the operations that read, list, save and strip its tag.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workbench/audiotag.h"
#include "workbench/config.h"

// What a list row needs of a file: play time in seconds, and the title and artist of its tag.
struct ListEntry {
  double duration = 0;
  std::string title;
  std::string artist;
};

struct FormatRow {
  std::string extension;  // lower-case, with its dot
  bool config::*enabled = nullptr;
  // Empties the record, then fills it from the file's tag.
  std::function<void(const std::string& fileName, audiotag& tag)> readTag;
  std::function<ListEntry(const std::string& fileName)> listEntry;
  // Writes the eight panel texts as the file's tag; false on failure.
  std::function<bool(const std::string& path, const audiotag& texts)> save;
  std::function<void(const std::string& path)> remove;
};

// Owns one object of each format class for its whole life; every row works on those objects.
class TagDispatch {
public:
  TagDispatch();
  ~TagDispatch();
  TagDispatch(const TagDispatch&) = delete;
  TagDispatch& operator=(const TagDispatch&) = delete;

  // The row of the file name's lower-cased extension, or none.
  const FormatRow* rowFor(const std::string& fileName) const;
  const std::vector<FormatRow>& rows() const { return rows_; }

private:
  struct FormatObjects;
  std::unique_ptr<FormatObjects> objects_;
  std::vector<FormatRow> rows_;
};
