// The sibling programs of the same maker that the window can start with the selected file.
#pragma once

#include <array>
#include <string>

struct SiblingProgram {
  const char* caption;
  // The other program's settings: QSettings(maker, settingsKey), group "Settings", value "path"
  // holds its install folder, ending in "/".
  const char* settingsKey;
  const char* programFile;
  bool passesFile;
  // Place among the launcher buttons of the tool bar, 1 to 4; 0 for none.
  int toolBarPlace;
  // Path of the program's page on the maker's web site.
  const char* pagePath;
};

// In the order of the "&Tools" menu.
extern const std::array<SiblingProgram, 6> SiblingPrograms;

// The program's page on the maker's web site, telling it who sent the visitor.
std::string siblingWebPage(const SiblingProgram& program);

// Starts the installed program with the file argument as its one argument; when the program is not
// installed, says so and opens its web page.
void LaunchSiblingProgram(const std::string& settingsKey, const std::string& programFile,
                          const std::string& fileArgument, const std::string& webPage);

// One launch command: the selected file (empty when none) goes to programs that take it.
void launchSibling(const SiblingProgram& program, const std::string& selectedFile);
