// Built into velmora-tag-stoppable only, a velmora-tag for the tests: VELMORA_STOP_AT_STEP=N makes the
// program stop itself (SIGSTOP) just before its Nth file step, where the test kills it.
#include <signal.h>

#include <cstdlib>

#include "platform/filefaults.h"

namespace {

const bool armed = [] {
  const char* step = std::getenv("VELMORA_STOP_AT_STEP");
  if (step != nullptr) filefaults::runAtStep(std::atol(step), [] { ::raise(SIGSTOP); });
  return step != nullptr;
}();

}  // namespace
