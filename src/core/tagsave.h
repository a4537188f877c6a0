// The one save of a tag: every front end builds its changes and hands them here.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/common/tag.h"
#include "formats/common/rowresult.h"

class TagDispatch;

// A change of one key as the user gives it, applied to the values the file holds at the save.
struct KeyChange {
  enum class Kind { set, add, unset };
  Kind kind = Kind::set;
  std::string key;
  std::vector<std::string> values;  // set: the new values; add: those appended; unset: none
};

struct TagChanges {
  std::vector<KeyChange> keys;
  PictureEdit cover;
  std::optional<std::vector<Picture>> pictures;  // when given, the tag's pictures become these

  bool empty() const { return keys.empty() && cover.action == PictureEdit::Action::Keep && !pictures; }
};

// The edit that makes the changes, in order, to a tag that holds current: each key they change with the
// values it ends up with (a key left as it was is not written).
TagEdit resolvedEdit(const Tag& current, const TagChanges& changes);

// What a save or removal changed in a file: the tag before it, and what became different.
struct SavedTag {
  Tag before;
  TagEdit applied;
};

// The edit that makes before of after: each key whose values differ, the pictures when they do.
TagEdit differenceOf(const Tag& before, const Tag& after);
// The changes that give the file back what the save took: the keys and pictures it changed, as they
// were. Keys it did not touch keep what they hold now.
TagChanges undoChanges(const SavedTag& saved);

// The file's whole tag, read through its row.
RowResult readWholeTag(const std::string& path, Tag& tag);

// Locks the file, reads its whole tag under the lock, applies the changes and writes once: whole or
// not at all. Changes the row has no place for fail before anything is written, naming the key. When
// it is done, saved (if given) tells what it changed, and the history of saves keeps it.
RowResult saveTagChanges(const std::string& path, const TagChanges& changes, SavedTag* saved = nullptr);
// Gives the file back what its last save kept in the history took, and forgets that save; refused when
// the file changed since that save (another program wrote it) or none is kept.
RowResult undoLastSave(const std::string& path);
// Strips the file's tag through its row, under one lock with the reading of what it held.
RowResult removeWholeTag(const TagDispatch& dispatch, const std::string& path, SavedTag* saved = nullptr);
