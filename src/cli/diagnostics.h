// Messages of velmora-tag on standard error: one line each, behind the program's name.
#pragma once

#include <string>

#include "formats/common/rowresult.h"

void printMessage(const std::string& message);
// A failure's message, followed by the reason the file layer or the format noted for it.
void printFailure(const std::string& message);
// Prints what the row had to say (failure and the path, when a failed row said nothing); true when
// the operation was done.
bool reportResult(const RowResult& result, const std::string& path, const std::string& failure);
