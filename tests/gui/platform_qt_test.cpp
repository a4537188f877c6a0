#include <gtest/gtest.h>

#include "guisupport.h"
#include "recorder.h"
#include "platform/errors.h"
#include "platform/instancelock_qt.h"
#include "platform/messagebox_qt.h"

TEST(InstanceLock, TheFirstCopyHoldsItAndASecondRunsWithout) {
  ensureApplication();
  auto first = std::make_unique<InstanceLock>("VELMORA-test");
  EXPECT_TRUE(first->owned());
  {
    InstanceLock second("VELMORA-test");
    EXPECT_FALSE(second.owned());
  }
  EXPECT_FALSE(InstanceLock("VELMORA-test").owned()) << "the second copy's end leaves the lock with the first";
  first.reset();
  EXPECT_TRUE(InstanceLock("VELMORA-test").owned());
}

TEST(ErrorBox, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
  Recorder recorder;
  bool after = false;
  runGuarded([] { throw VelmoraError("Unable to open help file /x/velmora.chm"); });
  runGuarded([&] { after = true; });
  EXPECT_EQ(recorder.events, std::vector<std::string>{"error: Unable to open help file /x/velmora.chm"});
  EXPECT_TRUE(after);
}
