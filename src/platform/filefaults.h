// Test seam of the file layer: counts the file steps (open, read, write, flush, truncate, rename)
// and makes the Nth one from now fail. Off unless a test arms it.
#pragma once

namespace filefaults {
void failAtStep(long step);
void disarm();
long stepsTaken();
// Called by every step; false when this step is the one to fail.
bool stepSucceeds();
}  // namespace filefaults
