// Message boxes of the window program: the core's message sink shown as boxes captioned with the
// application title, and the error box that catches what escapes an event handler.
#pragma once

#include <functional>

// Caption of every message box of the program.
inline constexpr const char* ApplicationTitle = "Velmora";

// Routes showMessage() and askSaveChanges() to modal message boxes over the active window.
void installMessageBoxes();

// Runs an event handler; an exception that escapes it ends the handler and is shown in the error box,
// and the program goes on.
void runGuarded(const std::function<void()>& handler);
