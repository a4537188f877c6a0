/*
 * Finds the row for a file by its extension and sends reading, listing and removing to it.
 * TagDispatch makes every row once and wraps its operations, so that callers get a RowResult where
 * a VelmoraError was raised. Removal also runs inside underOneLock, which holds the file, repairs
 * what a cut save left and arms the audio check before the operation starts.
 */
#include "core/dispatch.h"

#include <algorithm>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/saverecovery.h"
#include "platform/text.h"
#include "core/audiocheck.h"

// Generated from the row files (rowtable.cpp.in).
const std::vector<const RowDeclaration*>& rowFileDeclarations();

const std::vector<const RowDeclaration*>& declaredRows() {
  static const std::vector<const RowDeclaration*> rows = [] {
    std::vector<const RowDeclaration*> sorted = rowFileDeclarations();
    // The sort is stable, so rows with equal places keep their generated order. That order matters
    // to the lookups, which take the first row that lists the extension.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const RowDeclaration* a, const RowDeclaration* b) { return a->place < b->place; });
    return sorted;
  }();
  return rows;
}

bool IsAudioExtension(const std::string& extension) {
  // Asked once for every file of a folder: no copies of the row table's texts.
  const std::string lowered = lowerAscii(extension);
  for (const RowDeclaration* row : declaredRows())
    if (std::find(row->extensions.begin(), row->extensions.end(), lowered) != row->extensions.end()) return true;
  return false;
}

ListEntry listEntryOf(double duration, const audiotag& tag) {
  // The values fill ListEntry by position, so they must stay in the order of its fields.
  return {duration, tag.Title, tag.Artist, tag.Album, tag.Track, tag.Year, tag.Genre};
}

namespace {

// Compares exactly, so the extension must already be in lower case, as the rows declare theirs.
bool takes(const RowDeclaration& declaration, const std::string& extension) {
  const std::vector<std::string>& extensions = declaration.extensions;
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// The old function moves into the wrapper that replaces it. Exceptions other than VelmoraError
// pass through.
template <typename... Arguments>
void catchRaised(std::function<RowResult(Arguments...)>& operation) {
  operation = [inner = std::move(operation)](Arguments... arguments) {
    try {
      return inner(arguments...);
    } catch (const VelmoraError& error) {
      return RowResult::raisedError(error.what());
    }
  };
}

template <typename... Arguments>
void heldWhileRunning(std::function<RowResult(const std::string&, Arguments...)>& operation) {
  operation = [inner = std::move(operation)](const std::string& path, Arguments... arguments) {
    return underOneLock(path, [&] { return inner(path, arguments...); });
  };
}

}  // namespace

// The session lives until the operation has returned, which keeps the file held across all its
// reads and writes. Recovery comes before the audio check, so the check compares with the repaired
// file.
RowResult underOneLock(const std::string& path, const std::function<RowResult()>& operation) {
  const FileEditSession held(path);
  // A file that exists but cannot be held is a failure. For a path with no file the operation
  // still runs and gives its own answer.
  if (!held.isOpen() && fileExists(path)) return RowResult::failed();
  // What a save cut short by a crash left of this file is put right before anything reads it.
  if (held.isOpen() && !recoverCutSavesOf(held)) return RowResult::failed();
  if (const RowDeclaration* row = declarationFor(path)) checkAudioOfSave(held, *row);
  return operation();
}

// False stands for a failed operation as well as for a file that could not be held or repaired.
bool underOneLock(const std::string& path, const std::function<bool()>& operation) {
  return static_cast<bool>(underOneLock(path, [&] { return operation() ? RowResult::done() : RowResult::failed(); }));
}

TagDispatch::TagDispatch() {
  for (const RowDeclaration* declaration : declaredRows()) {
    FormatRow row = declaration->make();
    row.declaration = declaration;
    catchRaised(row.readTag);
    catchRaised(row.listEntry);
    // Holding is wrapped first and catching second, so an error raised while locking or recovering
    // is caught too.
    heldWhileRunning(row.remove);
    catchRaised(row.remove);
    rows_.push_back(std::move(row));
  }
}

const RowDeclaration* declarationFor(const std::string& fileName) {
  const std::string extension = lowerExtension(fileName);
  for (const RowDeclaration* declaration : declaredRows())
    if (takes(*declaration, extension)) return declaration;
  return nullptr;
}

// The pointer leads into rows_ and is valid only as long as this dispatch.
const FormatRow* TagDispatch::rowFor(const std::string& fileName) const {
  const std::string extension = lowerExtension(fileName);
  for (const FormatRow& row : rows_)
    if (takes(*row.declaration, extension)) return &row;
  return nullptr;
}

RowResult TagDispatch::readTag(const std::string& fileName, audiotag& tag) const {
  // Cleared before the lookup, so a file without a row leaves no values of an earlier one in the
  // tag.
  cleartag(tag);
  const FormatRow* row = rowFor(fileName);
  return row ? row->readTag(fileName, tag) : RowResult::notThisFormat();
}

RowResult TagDispatch::remove(const std::string& path) const {
  const FormatRow* row = rowFor(path);
  return row ? row->remove(path) : RowResult::notThisFormat();
}

