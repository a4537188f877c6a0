// The commands of velmora-tag over a file's whole tag: show --all, export, import and copy. Each gives
// the exit status: 0 when every named file was processed, 1 otherwise.
#pragma once

#include "cli/arguments.h"

// show --all, and export (its JSON form).
int showWholeTags(const Arguments& arguments);
int importTags(const Arguments& arguments);
int copyTags(const Arguments& arguments);
