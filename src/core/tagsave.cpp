#include "core/tagsave.h"

#include <algorithm>

#include "core/dispatch.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

template <typename Operation>
RowResult raisedAsResult(const Operation& operation) {
  try {
    return operation();
  } catch (const VelmoraError& error) {
    return RowResult::raisedError(error.what());
  }
}

RowResult readThroughRow(const RowDeclaration& row, const std::string& path, Tag& tag) {
  std::optional<Tag> read = row.readWholeTag(path);
  if (!read) return RowResult::failed();
  tag = std::move(*read);
  return RowResult::done();
}

}  // namespace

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

RowResult readWholeTag(const std::string& path, Tag& tag) {
  tag = {};
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  return raisedAsResult([&] { return readThroughRow(*row, path, tag); });
}

RowResult saveTagChanges(const std::string& path, const TagChanges& changes) {
  const RowDeclaration* row = declarationFor(path);
  if (!row) return RowResult::notThisFormat();
  for (const KeyChange& change : changes.keys) {
    const std::string key = tagKey(change.key);
    const bool stores = row->storesKey(key);
    // Removing a key the format cannot hold is no change at all.
    if (!stores && change.kind != KeyChange::Kind::unset)
      return RowResult::failed({"The tag of the file has no place for " + key + ": " + path});
  }
  return raisedAsResult([&] {
    return underOneLock(path, [&] {
      if (!fileExists(path)) return RowResult::failed();
      Tag current;
      if (const RowResult read = readThroughRow(*row, path, current); !read) return read;
      const TagEdit edit = resolvedEdit(current, changes);
      if (edit.changesNothing()) return RowResult::done();
      return row->saveTagEdit(path, edit) ? RowResult::done() : RowResult::failed();
    });
  });
}
