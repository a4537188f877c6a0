// velmora-tag undo and history: the saves the history keeps of each file.
#pragma once

#include "cli/arguments.h"

// Gives each file back what its last save took. The exit status: 1 when a file was not put back.
int undoLastSaves(const Arguments& arguments);
// One line for each save kept, the newest first: the file, when, and the keys it changed.
int listKeptSaves(const Arguments& arguments);
