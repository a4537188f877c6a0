// velmora-tag recover, and the recovery every other command makes before its work: what saves cut
// short by a crash left behind is finished or undone from the journal.
#pragma once

#include "cli/arguments.h"

// One line on standard output for each record: what was done to which file, or why it was left
// alone (with --dry-run, what would be done). The exit status: 1 when a file could not be put right.
int recoverCommand(const Arguments& arguments);
// Tells on standard error what it did; nothing when the journal is switched off.
void recoverBeforeWork();
