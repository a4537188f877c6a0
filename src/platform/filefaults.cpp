/*
 * Counts file steps only while a failure or an action is armed, and each arming restarts the count
 * from zero.
 */
#include "platform/filefaults.h"

#include <atomic>
#include <mutex>

namespace filefaults {
namespace {
std::atomic<long> stepCount{0};
std::atomic<long> failingStep{0};
std::atomic<long> actionStep{0};
std::atomic<int> failingError{EIO};
std::mutex actionMutex;
// Made on first use: a program may arm the seam while its globals are still being made.
std::function<void()>& stepAction() {
  static std::function<void()> action;
  return action;
}
}  // namespace

void failAtStep(long step, int error) {
  stepCount = 0;
  failingError = error;
  failingStep = step;
}
void runAtStep(long step, std::function<void()> action) {
  const std::lock_guard lock(actionMutex);
  stepCount = 0;
  stepAction() = std::move(action);
  actionStep = step;
}
void disarm() {
  const std::lock_guard lock(actionMutex);
  failingStep = 0;
  actionStep = 0;
  stepAction() = nullptr;
  stepCount = 0;
}
long stepsTaken() { return stepCount; }
// After failAtStep(3) the first two calls return true, the third sets errno and returns false, and
// later calls succeed again.
bool stepSucceeds() {
  const long failing = failingStep.load(std::memory_order_relaxed);
  const long acting = actionStep.load(std::memory_order_relaxed);
  if (failing == 0 && acting == 0) return true;
  const long step = ++stepCount;
  if (step == acting) {
    // The lock is held while the action runs, so the action must not call runAtStep or disarm,
    // which take the same mutex.
    const std::lock_guard lock(actionMutex);
    if (stepAction()) stepAction()();
  }
  if (step != failing) return true;
  errno = failingError;
  return false;
}
}  // namespace filefaults
