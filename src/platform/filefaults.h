// Test seam of the file layer: counts the file steps (open, lock, read, write, space reservation,
// attribute copy, flush, truncate, rename) and makes the Nth one from now fail, or runs an action
// just before it. Off unless a test arms it.
#pragma once

#include <cerrno>
#include <functional>

namespace filefaults {
// The failing step sets errno to error, as the system call it stands for would.
void failAtStep(long step, int error = EIO);
// Runs action when the Nth step from now is about to be taken; the step itself then goes on.
void runAtStep(long step, std::function<void()> action);
void disarm();
long stepsTaken();
// Called by every step; false, with errno set, when this step is the one to fail.
bool stepSucceeds();
}  // namespace filefaults
