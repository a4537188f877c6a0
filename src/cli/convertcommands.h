// The album tools of velmora-tag: rename, fromname, number, case and replace.
#pragma once

#include <string>
#include <vector>

bool isConvertCommand(const std::string& command);
// The command's arguments after its name. The exit status: 0 when every file was changed as asked
// (or, with --dry-run, would be), 1 otherwise, 2 for arguments it does not take, with the reason in
// error.
int convertCommand(const std::string& command, const std::vector<std::string>& args, std::string& error);
