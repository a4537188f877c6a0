/*
 * Carries tag reads, saves, undos and removals to the row that declarationFor finds for the path;
 * a path with no row gets notThisFormat. The writing operations do their reading, writing and
 * history keeping inside one underOneLock call, so the values compared are the values replaced. A
 * save and an undo share writeChanges, where resolvedEdit reduces the requested changes to the
 * keys that really differ. The SavedTag that comes out is what undoChanges later turns back into
 * changes.
 */
#include "core/tagsave.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/dispatch.h"
#include "core/savehistory.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

// Callers that lock put this outside underOneLock, so a raised VelmoraError has already left the
// lock when it becomes a result. Other exception types pass through.
template <typename Operation>
RowResult raisedAsResult(const Operation& operation) {
  try {
    return operation();
  } catch (const VelmoraError& error) {
    return RowResult::raisedError(error.what());
  }
}

// Stops at the first key without a place. saveTagChanges calls it before taking the lock, so one
// such key keeps the whole request from being written.
RowResult refusedKeys(const RowDeclaration& row, const std::string& path, const TagChanges& changes) {
  for (const KeyChange& change : changes.keys) {
    const std::string key = tagKey(change.key);
    // Removing a key the format cannot hold is no change at all.
    if (!row.storesKey(key) && change.kind != KeyChange::Kind::unset)
      return RowResult::failed({"The tag of the file has no place for " + key + ": " + path});
  }
  return RowResult::done();
}

// Under the file's lock: reads the whole tag, resolves the changes against it and writes once.
RowResult writeChanges(const RowDeclaration& row, const std::string& path, const TagChanges& changes,
                       SavedTag& saved) {
  Tag current;
  if (const RowResult read = row.readWholeTag(path, current); !read) return read;
  TagEdit edit = resolvedEdit(current, changes);
  // With nothing to change the file is not written, yet the result is done and saved is still
  // filled.
  if (!edit.changesNothing())
    if (RowResult written = row.saveTagEdit(path, edit); !written) return written;
  // Filled last, so a failed read or write leaves saved as it was, and edit is moved only after
  // saveTagEdit has used it.
  saved = {std::move(current), std::move(edit)};
  return RowResult::done();
}

}  // namespace

// Plays the changes in order on a copy, then compares each touched key once with current. Setting
// GENRE to Rock and then to Jazz gives one entry, Jazz; if the file already held Jazz, it gives
// none.
TagEdit resolvedEdit(const Tag& current, const TagChanges& changes) {
  Tag result = current;
  std::vector<std::string> touched;
  for (const KeyChange& change : changes.keys) {
    const std::string key = tagKey(change.key);
    if (std::find(touched.begin(), touched.end(), key) == touched.end()) touched.push_back(key);
    switch (change.kind) {
      case KeyChange::Kind::set: result.setValues(key, change.values); break;
      case KeyChange::Kind::unset: result.setValues(key, {}); break;
      case KeyChange::Kind::add:
        for (const std::string& value : change.values) result.addValue(key, value);
        break;
    }
  }
  TagEdit edit;
  for (const std::string& key : touched)
    if (result.valuesOf(key) != current.valuesOf(key)) edit.changes.push_back({key, result.valuesOf(key)});
  edit.cover = changes.cover;
  edit.pictures = changes.pictures;
  return edit;
}

// From TITLE=A, ARTIST=B to TITLE=C, the first loop gives TITLE=C and the second gives ARTIST with
// no values, which stands for its removal.
TagEdit differenceOf(const Tag& before, const Tag& after) {
  TagEdit edit;
  for (const TagField& field : after.fields)
    if (before.valuesOf(field.key) != field.values) edit.changes.push_back(field);
  for (const TagField& field : before.fields)
    if (after.valuesOf(field.key).empty()) edit.changes.push_back({field.key, {}});
  if (before.pictures != after.pictures) edit.pictures = after.pictures;
  return edit;
}

TagChanges undoChanges(const SavedTag& saved) {
  TagChanges changes;
  // A key the save added had no values before, so it is set to an empty list, which resolvedEdit
  // treats just like unset.
  for (const TagField& field : saved.applied.changes)
    changes.keys.push_back({KeyChange::Kind::set, field.key, saved.before.valuesOf(field.key)});
  // A cover edit also alters the picture list, so either kind of picture change is undone by
  // putting the whole earlier list back.
  if (saved.applied.pictures || saved.applied.cover.action != PictureEdit::Action::Keep)
    changes.pictures = saved.before.pictures;
  return changes;
}

RowResult readWholeTag(const std::string& path, Tag& tag) {
  // Cleared first, so a path without a row leaves the caller an empty tag rather than an old one.
  tag = {};
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  // The row's readers open the same file more than once: one open, the small reads from its blocks.
  const FileReadScope scope(path);
  return raisedAsResult([&] { return row->readWholeTag(path, tag); });
}

RowResult saveTagChanges(const std::string& path, const TagChanges& changes, SavedTag* saved) {
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  if (RowResult refused = refusedKeys(*row, path, changes); !refused) return refused;
  return raisedAsResult([&] {
    return underOneLock(path, [&] {
      SavedTag made;
      const RowResult written = writeChanges(*row, path, changes, made);
      // Must come before the move below, which empties made.
      if (written) keepSave(path, made);
      if (written && saved) *saved = std::move(made);
      return written;
    });
  });
}

RowResult undoLastSave(const std::string& path) {
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  return raisedAsResult([&] {
    return underOneLock(path, [&] {
      const std::vector<KeptSave> kept = keptSavesOf(path);
      if (kept.empty()) return RowResult::failed({"No save of the file is kept to undo: " + path});
      // The newest kept save is undone only if the file still has the identity that save left; a
      // failed stat refuses too.
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0 || !(FileIdentity::of(status) == kept.front().after))
        return RowResult::failed({"The file was changed after its last save, which is not undone: " + path});
      // Takes what the undo changed but is not kept, so the next undo goes on to the older save
      // instead of reversing this one.
      SavedTag undone;
      RowResult written = writeChanges(*row, path, undoChanges(kept.front().saved), undone);
      if (written) {
        forgetSave(kept.front());
        // The undo's own write gave the file a new identity. Without this stamp the next older
        // save would no longer match and its undo would be refused.
        if (kept.size() > 1) restampSave(kept[1], path);
      }
      return written;
    });
  });
}

RowResult removeWholeTag(const TagDispatch& dispatch, const std::string& path, SavedTag* saved) {
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  return raisedAsResult([&] {
    return underOneLock(path, [&] {
      Tag before;
      if (const RowResult read = row->readWholeTag(path, before); !read) return read;
      const RowResult removed = dispatch.remove(path);
      // The tag is read again because the row may still find values after the removal; only the
      // real difference is kept. If this reading fails, the removal's result still stands, but
      // nothing is kept for undo.
      Tag after;
      if (removed && row->readWholeTag(path, after)) {
        TagEdit applied = differenceOf(before, after);
        SavedTag made{std::move(before), std::move(applied)};
        keepSave(path, made);
        if (saved) *saved = std::move(made);
      }
      return removed;
    });
  });
}
