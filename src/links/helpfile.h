// The help manual: an HTML file, one anchor per topic, beside the program in the build tree and in
// the documentation folder when installed.
#pragma once

#include <string>

// Opens the manual in the default viewer, at the topic's anchor when the topic is not empty, and
// returns at once. Raises VelmoraError "Unable to open help file " with the path when the file is
// missing; shows the same text in the error box when the desktop's opener fails.
void OpenHelpFile(const std::string& helpFile, const std::string& topic);

// The manual of a program in the folder: beside it when there, otherwise where the installation
// puts it (share/doc/velmora next to the program's bin folder).
std::string helpFileFor(const std::string& programFolder);
// The manual of the running program.
std::string programHelpFile();
