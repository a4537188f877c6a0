// The window program's command line: --help and --version answered on standard output before any
// window opens, and the folders or files to open (the desktop entry passes several).
#pragma once

#include <string>
#include <vector>

struct StartArguments {
  bool help = false;
  bool version = false;
  std::vector<std::string> paths;
};

extern const char* const windowUsageText;

// After QApplication has taken out its own options; "--" ends the options.
StartArguments parseStartArguments(int argc, char** argv);
