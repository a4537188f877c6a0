/*
 * Undoes or lists the saves kept for each file named, one file after another, with failed undos
 * told through reportResult and the list written as tab-separated lines.
 */
#include "cli/historycommands.h"

#include <ctime>
#include <iostream>

#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "core/savehistory.h"
#include "core/tagsave.h"
#include "platform/failurereason.h"

namespace {

std::string localTime(std::int64_t nanoseconds) {
  const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1'000'000'000);
  std::tm local{};
  ::localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string changedKeys(const SavedTag& saved) {
  std::string keys;
  for (const TagField& field : saved.applied.changes) keys += (keys.empty() ? "" : ", ") + field.key;
  // A save can touch pictures through the picture list or through a cover edit; either way one
  // word stands for it behind the keys.
  if (saved.applied.pictures || saved.applied.cover.action != PictureEdit::Action::Keep)
    keys += keys.empty() ? "pictures" : ", pictures";
  return keys;
}

}  // namespace

int undoLastSaves(const Arguments& arguments) {
  int status = 0;
  for (const std::string& path : arguments.operands) {
    clearFailure();
    if (!reportResult(undoLastSave(path), path, "Can not undo the last save of the file: ")) status = 1;
  }
  return status;
}

int listKeptSaves(const Arguments& arguments) {
  // Escaping keeps a tab or line feed in a path or key from breaking the three columns; a file
  // with no saves prints nothing.
  for (const std::string& path : arguments.operands)
    for (const KeptSave& kept : keptSavesOf(path))
      std::cout << escapeLine(path) << '\t' << localTime(kept.savedAt) << '\t' << escapeLine(changedKeys(kept.saved))
                << '\n';
  return 0;
}
