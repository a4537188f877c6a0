// The help manual: an HTML file beside the program, one anchor per topic.
#pragma once

#include <string>

// Opens the manual in the default viewer, at the topic's anchor when the topic is not empty, and
// returns at once. Raises VelmoraError "Unable to open help file " with the path when the file is
// missing; shows the same text in the error box when the desktop's opener fails.
void OpenHelpFile(const std::string& helpFile, const std::string& topic);

// The manual installed beside the running program.
std::string programHelpFile();
