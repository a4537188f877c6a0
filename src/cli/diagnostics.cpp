/*
 * Writes the program's messages to standard error, where printFailure adds the noted reason and
 * reportResult turns a row's result into messages and a bool.
 */
#include "cli/diagnostics.h"

#include <iostream>

#include "cli/escaping.h"
#include "platform/failurereason.h"

void printMessage(const std::string& message) { std::cerr << "velmora-tag: " << terminalLines(message) << '\n'; }

void printFailure(const std::string& message) { printMessage(withFailureReason(message)); }

bool reportResult(const RowResult& result, const std::string& path, const std::string& failure) {
  if (result.status == RowResult::Status::notThisFormat) {
    printMessage("Unsupported file type: " + path);
    return false;
  }
  for (const std::string& message : result.messages) {
    if (result) printMessage(message);
    else printFailure(message);
  }
  // A failure that brought no message of its own is still told, with the caller's text and the
  // path.
  if (!result && result.messages.empty()) printFailure(failure + path);
  return static_cast<bool>(result);
}
