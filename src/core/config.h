// The program's settings record; the window loads and saves it through its settings store.
#pragma once

#include <map>
#include <string>
#include <vector>

struct config {
  std::string path;
  std::string archive;
  // Whether the list shows a file type, by its row's settings key ("mp3", "wma", "ogg", "ape", ...);
  // a type without an entry is not shown.
  std::map<std::string, bool> fileTypes;
  // The list also shows the files of every sub-folder of the selected folder.
  bool includeSubfolders = false;
  // The list's optional columns shown, by caption; every column's width (none remembered: empty);
  // the sort column and whether it sorts down.
  std::vector<std::string> shownColumns;
  std::vector<int> columnWidths;
  int sortColumn = 0;
  bool sortDown = true;
  // Whether leaving unsaved edits of the tag page asks first.
  bool askBeforeDiscardingEdits = true;
  // Whether each save checks, before it commits, that the audio of the file stays as it was; the
  // window hands it to the core (setAudioCheck).
  bool verifyAudio = true;
  // How much of the history of saves (for undo after a restart) is kept: its size and its age.
  int historyMegabytes = 256;
  int historyDays = 30;

  bool lists(const std::string& settingsKey) const {
    const auto type = fileTypes.find(settingsKey);
    return type != fileTypes.end() && type->second;
  }
};
