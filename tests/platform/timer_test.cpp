/*
 * Checks the timer component through the platform message loop. Each test sets a 10 ms interval
 * and pumps messages until the handler has counted enough ticks. It then waits and dispatches a
 * few more rounds to show that no further tick arrives. A handler receives the timer as its sender
 * and may disable the timer from inside itself. An exception it throws reaches the installed
 * dialogs as an error box titled with the application.
 */
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loop_test_support.h"
#include "platform/application.h"
#include "platform/messages.h"
#include "support/recording_dialogs.h"

namespace plat {
namespace {

using testing_support::PumpUntil;

TEST(Timer, RunsOnlyWhenEnabledWithAHandler) {
  TTimer timer(nullptr);
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000u);
  timer.SetInterval(10);
  int ticks = 0;
  timer.SetOnTimer([&](TComponent* sender) {
    EXPECT_EQ(sender, &timer);
    ++ticks;
  });
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer.SetEnabled(false);
  const int stoppedAt = ticks;
  // Three rounds of waiting up to 20 ms and then dispatching give a 10 ms timer room to fire again
  // if it were still enabled.
  for (int i = 0; i < 3; ++i) {
    WaitForWork(20);
    ProcessMessages();
  }
  EXPECT_EQ(ticks, stoppedAt);
}

TEST(Timer, HandlerThatDisablesTheTimerRunsOnce) {
  TTimer timer(nullptr);
  timer.SetEnabled(false);
  timer.SetInterval(10);
  int ticks = 0;
  timer.SetOnTimer([&](TComponent*) {
    timer.SetEnabled(false);
    ++ticks;
  });
  timer.SetEnabled(true);
  EXPECT_TRUE(PumpUntil([&] { return ticks == 1; }));
  for (int i = 0; i < 3; ++i) {
    WaitForWork(20);
    ProcessMessages();
  }
  EXPECT_EQ(ticks, 1);
}

TEST(Timer, AnExceptionFromTheHandlerGoesToTheErrorBox) {
  testing_support::DialogRecorder dialogs;
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([&](TComponent*) {
    timer.SetEnabled(false);
    throw Exception("Host not found");
  });
  EXPECT_TRUE(PumpUntil([&] { return !dialogs.shown.errors.empty(); }));
  EXPECT_EQ(dialogs.shown.errors, std::vector<std::string>{Application().Title + ": Host not found."});
}

}  // namespace
}  // namespace plat
