/*
 * Prints the outcome of each recovered save as one escaped line on standard output, or, before
 * other commands, as messages on standard error.
 */
#include "cli/recovercommand.h"

#include <iostream>

#include "cli/diagnostics.h"
#include "cli/escaping.h"
#include "platform/saverecovery.h"

int recoverCommand(const Arguments& arguments) {
  int status = 0;
  for (const RecoveryOutcome& outcome : recoverCutSaves(arguments.dryRun)) {
    std::cout << escapeLine(describeRecovery(outcome, arguments.dryRun)) << '\n';
    if (outcome.action == RecoveryOutcome::Action::failed) status = 1;
  }
  return status;
}

void recoverBeforeWork() {
  for (const std::string& line : recoverCutSavesAtStart()) printMessage(line);
}
