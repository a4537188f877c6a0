/*
 * Sorts the arguments after the program name into two flags and a list of paths. An unknown option
 * such as "--foo" lands among the paths, and after a first "--" so do "--help" and a second "--".
 */
#include "workbench/startarguments.h"

const char* const windowUsageText =
    "usage: velmora [FOLDER | FILE...]\n"
    "       velmora --help | --version\n"
    "Opens the folder, or the folder of the files with all of them selected. See velmora(1).\n";

StartArguments parseStartArguments(int argc, char** argv) {
  StartArguments parsed;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!optionsEnded && argument == "--") optionsEnded = true;
    else if (!optionsEnded && (argument == "--help" || argument == "-h")) parsed.help = true;
    else if (!optionsEnded && argument == "--version") parsed.version = true;
    else parsed.paths.push_back(argument);
  }
  return parsed;
}
