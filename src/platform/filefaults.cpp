#include "platform/filefaults.h"

#include <atomic>

namespace filefaults {
namespace {
std::atomic<long> stepCount{0};
std::atomic<long> failingStep{0};
}  // namespace

void failAtStep(long step) {
  stepCount = 0;
  failingStep = step;
}
void disarm() {
  failingStep = 0;
  stepCount = 0;
}
long stepsTaken() { return stepCount; }
bool stepSucceeds() {
  const long armed = failingStep.load(std::memory_order_relaxed);
  if (armed == 0) return true;
  return ++stepCount != armed;
}
}  // namespace filefaults
