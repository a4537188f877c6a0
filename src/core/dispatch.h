// The dispatch table: for each audio extension, the operations that read, list, save and strip its tag.
// Rows declare themselves (see RowDeclaration); the table holds one of each, made from its declaration.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/audioregion.h"
#include "formats/common/audiotag.h"
#include "formats/common/picture.h"
#include "formats/common/tag.h"
#include "core/config.h"
#include "formats/common/rowresult.h"

// What a list row needs of a file: play time in seconds, and the title and artist of its tag; the
// list's optional columns show the album, track, year and genre.
struct ListEntry {
  double duration = 0;
  std::string title;
  std::string artist;
  std::string album;
  std::string track;
  std::string year;
  std::string genre;
};

// The entry of a file of that play time and tag.
ListEntry listEntryOf(double duration, const audiotag& tag);

struct RowDeclaration;

struct PanelFallback {
  std::string boxKey;
  std::string shownKey;
};

// The three operations of one row. The row's format objects live as long as the row. In the table, an
// error that a format raises comes back as a raised result.
struct FormatRow {
  const RowDeclaration* declaration = nullptr;
  // Empties the record, then fills it from the file's tag.
  std::function<RowResult(const std::string& fileName, audiotag& tag)> readTag;
  std::function<RowResult(const std::string& fileName, ListEntry& entry)> listEntry;
  std::function<RowResult(const std::string& path)> remove;
};

// What a row says of itself. Each row file src/core/<name>row.cpp defines
// `const RowDeclaration& <name>rowDeclaration()`; the build collects every such file into the table.
struct RowDeclaration {
  std::vector<std::string> extensions;  // lower-case, each with its dot
  std::string settingsKey;              // the value's name in the settings, and the key in `config`
  bool listedByDefault = true;          // when the settings hold no value
  std::string caption;                  // its check box in the Options dialog
  int place = 0;                        // rows are ordered by it: the Options dialog's reading order
  std::function<FormatRow()> make{};
  // The row's tags carry pictures: its files have covers.
  bool carriesPictures = false;
  // The whole tag: every field under its key, every picture. Failed when the file is not of the row's
  // format or its tag could not be read whole. Each call works on format objects of its own, so any
  // thread may call it.
  std::function<RowResult(const std::string& fileName, Tag& tag)> readWholeTag{};
  // Applies the edit, its values final, through the row's own safe save: the keys it names get their
  // values, everything else the file holds stays. Failed, the file untouched, on failure.
  std::function<RowResult(const std::string& fileName, const TagEdit& edit)> saveTagEdit{};
  // Where the audio of a file of the row's format lies: what a save leaves byte for byte as it was,
  // checked before the save commits. Nothing when the file's layout cannot be read.
  std::function<std::optional<AudioRegion>(InputFile& file)> audioRegion{};
  // Whether the row's tags have a place for the key: an edit naming one without is refused before
  // anything is written.
  std::function<bool(std::string_view key)> storesKey = [](std::string_view) { return true; };
  // The panel's Copyright box shows something else than the COPYRIGHT key, and is not saved.
  bool copyrightBoxShowsOther = false;
  // What a panel box shows when its own key is missing, by the box's key: a box saved empty removes
  // these too, or it would read back as one of them. A name ending in ':' stands for every key that
  // begins with it.
  std::vector<PanelFallback> panelFallbacks{};
};

// A row's read and save of the whole tag from a format's that answer yes or no and say nothing more.
template <std::optional<Tag> (*formatRead)(const std::string&)>
RowResult readByFormat(const std::string& fileName, Tag& tag) {
  std::optional<Tag> read = formatRead(fileName);
  if (!read) return RowResult::failed();
  tag = std::move(*read);
  return RowResult::done();
}
template <bool (*formatSave)(const std::string&, const TagEdit&)>
RowResult savedByFormat(const std::string& fileName, const TagEdit& edit) {
  return formatSave(fileName, edit) ? RowResult::done() : RowResult::failed();
}

// The declaration of the row that takes the file name's lower-cased extension, or none.
const RowDeclaration* declarationFor(const std::string& fileName);

// Every declared row, ordered by place.
const std::vector<const RowDeclaration*>& declaredRows();

// True when the lower-cased extension (with its dot) is one of a declared row's.
bool IsAudioExtension(const std::string& extension);

// Runs a read-modify-write of the file under one lock, so that what it reads and keeps is what it
// writes over: the sessions of the row's own save join this one, and what they commit must keep the
// audio of the file (see audiocheck.h). Failed, without running it, when an existing file cannot be
// locked for writing; a missing file is left to the operation to report. Under the lock, the
// journal's records of the file are recovered first.
RowResult underOneLock(const std::string& path, const std::function<RowResult()>& operation);
bool underOneLock(const std::string& path, const std::function<bool()>& operation);

// Owns one row of each declaration, and so one object of each format class, for its whole life.
class TagDispatch {
public:
  TagDispatch();
  TagDispatch(const TagDispatch&) = delete;
  TagDispatch& operator=(const TagDispatch&) = delete;

  // The row of the file name's lower-cased extension, or none.
  const FormatRow* rowFor(const std::string& fileName) const;
  const std::vector<FormatRow>& rows() const { return rows_; }

  // The row's operation; notThisFormat when no row takes the file's extension.
  RowResult readTag(const std::string& fileName, audiotag& tag) const;
  RowResult remove(const std::string& path) const;

private:
  std::vector<FormatRow> rows_;
};
