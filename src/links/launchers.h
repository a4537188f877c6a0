// The sibling programs of the same maker that the window can start with the selected file.
#pragma once

#include <array>
#include <string>

struct SiblingProgram {
  // Texts of the menu entry and of the tool-bar button, and the button's image.
  const char* menuCaption;
  const char* caption;
  const char* image;
  // The other program's settings: QSettings(maker, settingsKey), group "Settings", value "path"
  // holds its install folder, ending in "/".
  const char* settingsKey;
  const char* programFile;
  bool passesFile;
  // Path of the program's page on the maker's web site.
  const char* pagePath;
};

// In the order of the "&Tools" menu.
extern const std::array<SiblingProgram, 6> SiblingPrograms;
// The rows that have a tool-bar button, in the buttons' order.
extern const std::array<std::size_t, 4> SiblingToolBarRows;

// The program's page on the maker's web site, telling it who sent the visitor.
std::string siblingWebPage(const SiblingProgram& program);

// Starts the installed program with the file argument as its one argument; when the program is not
// installed, says so and opens its web page.
void LaunchSiblingProgram(const std::string& settingsKey, const std::string& programFile,
                          const std::string& fileArgument, const std::string& webPage);

// One launch command: the selected file (empty when none) goes to programs that take it.
void launchSibling(const SiblingProgram& program, const std::string& selectedFile);
