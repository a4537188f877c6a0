// The program's settings record; the window loads and saves it through its settings store.
#pragma once

#include <map>
#include <string>

struct config {
  std::string path;
  std::string archive;
  // Whether the list shows a file type, by its row's settings key ("mp3", "wma", "ogg", "ape", ...);
  // a type without an entry is not shown.
  std::map<std::string, bool> fileTypes;
  // Whether leaving unsaved edits of the tag page asks first.
  bool askBeforeDiscardingEdits = true;

  bool lists(const std::string& settingsKey) const {
    const auto type = fileTypes.find(settingsKey);
    return type != fileTypes.end() && type->second;
  }
};
