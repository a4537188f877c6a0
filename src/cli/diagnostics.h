// Messages of velmora-tag on standard error: one line each, behind the program's name.
#pragma once

#include <string>

void printMessage(const std::string& message);
// A failure's message, followed by the reason the file layer or the format noted for it.
void printFailure(const std::string& message);
