#include "cli/diagnostics.h"

#include <iostream>

#include "cli/escaping.h"
#include "platform/failurereason.h"

void printMessage(const std::string& message) { std::cerr << "velmora-tag: " << terminalLines(message) << '\n'; }

void printFailure(const std::string& message) { printMessage(withFailureReason(message)); }
