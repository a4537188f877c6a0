// Finishes or undoes what saves cut short by a crash left behind, from the journal's records: a
// change in place is rolled back to the old bytes and size, a temporary file whose rename did not
// happen is removed, and a copy over a file in place that had begun is done again to its end. A
// record is acted on only when no running save owns it and its file is still the one it recorded.
#pragma once

#include <string>
#include <vector>

class FileEditSession;

struct RecoveryOutcome {
  enum class Action {
    rolledBack,   // the file has its old bytes and size again
    finished,     // the copy of the new content over the file was made whole
    removedCopy,  // the new content of a save cut before its rename went; the file was whole
    nothingLeft,  // the save had ended, or had not yet begun to change anything
    leftAlone,    // the file is not as the save left it: gone, replaced or written by another program
    busy,         // a running save owns the record or holds the file
    ignored,      // the record itself is cut or damaged, and was never acted on
    failed,       // the file could not be put right; the record stays for the next try
  };
  Action action;
  std::string subject;  // the file, the temporary file or the record
  std::string reason;
};

// Every record in the journal whose save is no longer running; a dry run tells what it would do
// and changes nothing. Records that are acted on, or that can never be, go.
std::vector<RecoveryOutcome> recoverCutSaves(bool dryRun = false);
// The records of the session's file that can be put right, under the session's lock, before the
// save reads the file; the others are left for a whole run to tell of. False when the file could
// not be put right: it may be cut, and no save is to read it.
bool recoverCutSavesOf(const FileEditSession& session);

// One line: what was done to which file, or why it was left alone.
std::string describeRecovery(const RecoveryOutcome& outcome, bool dryRun);
// The whole run every start of the window or the command line makes unless the journal is switched
// off: the lines worth telling unasked (all but a running save's records and those with nothing left).
std::vector<std::string> recoverCutSavesAtStart();
