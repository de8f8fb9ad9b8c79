#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "loop_test_support.h"
#include "platform/messages.h"

namespace plat {
namespace {

using testing_support::ProcessCpuSeconds;
using testing_support::PumpUntil;

TEST(EventLoop, PostedMessagesArriveInOrderWithTheirParameters) {
  std::vector<Message> seen;
  const TargetId target = CreateTarget([&](const Message& m) { seen.push_back(m); });
  ASSERT_NE(target, kNoTarget);
  EXPECT_TRUE(PostMessage(target, 1125, 7, 0x20001));
  EXPECT_TRUE(PostMessage(target, 1126, 8, -1));
  ProcessMessages();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].number, 1125u);
  EXPECT_EQ(seen[0].wParam, 7u);
  EXPECT_EQ(seen[0].lParam, 0x20001);
  EXPECT_EQ(seen[1].number, 1126u);
  DestroyTarget(target);
}

// Its id is not given to the next target, which must not get what was
// queued for the old one.
TEST(EventLoop, DestroyedTargetGetsNothingMoreAndRefusesPosts) {
  int count = 0;
  const TargetId target = CreateTarget([&](const Message&) { ++count; });
  PostMessage(target, 2000);
  ASSERT_TRUE(SetTimer(target, 1, 10));
  DestroyTarget(target);
  const TargetId next = CreateTarget([&](const Message&) { ++count; });
  EXPECT_NE(next, target);
  WaitForWork(60);
  ProcessMessages();
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(PostMessage(target, 2000));
  EXPECT_FALSE(SetTimer(target, 1, 10));
  DestroyTarget(next);
}

// What is still queued behind the failing message waits for the next pump.
TEST(EventLoop, AnExceptionFromAHandlerLeavesProcessMessages) {
  std::vector<std::uint32_t> handled;
  const TargetId target = CreateTarget([&](const Message& m) {
    handled.push_back(m.number);
    if (m.number == WM_USER + 1) throw std::runtime_error("refused");
  });
  PostMessage(target, WM_USER + 1);
  PostMessage(target, WM_USER + 2);
  EXPECT_THROW(ProcessMessages(), std::runtime_error);
  EXPECT_EQ(handled, std::vector<std::uint32_t>{WM_USER + 1});
  ProcessMessages();
  EXPECT_EQ(handled, (std::vector<std::uint32_t>{WM_USER + 1, WM_USER + 2}));
  DestroyTarget(target);
}

// The exception reaches the code that pumped, through the handler that
// pumped it out of the outer message's handling.
TEST(EventLoop, AnExceptionInANestedPumpReachesThePumpingHandler) {
  bool caught = false;
  const TargetId target = CreateTarget([&](const Message& m) {
    if (m.number == WM_USER + 2) throw std::runtime_error("inner");
    PostMessage(m.target, WM_USER + 2);
    try {
      ProcessMessages();
    } catch (const std::runtime_error&) {
      caught = true;
    }
  });
  PostMessage(target, WM_USER + 1);
  ProcessMessages();
  EXPECT_TRUE(caught);
  DestroyTarget(target);
}

TEST(EventLoop, MessagePostedFromAnotherThreadWakesTheWait) {
  bool arrived = false;
  const TargetId target = CreateTarget([&](const Message&) { arrived = true; });
  std::thread poster([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PostMessage(target, 3000);
  });
  const auto start = std::chrono::steady_clock::now();
  WaitForWork(5000);
  const auto waited = std::chrono::steady_clock::now() - start;
  poster.join();
  ProcessMessages();
  EXPECT_TRUE(arrived);
  EXPECT_LT(waited, std::chrono::seconds(4));
  DestroyTarget(target);
}

TEST(EventLoop, WaitReturnsAtOnceWhenMessagesAreQueued) {
  const TargetId target = CreateTarget([](const Message&) {});
  PostMessage(target, WM_USER);
  const auto start = std::chrono::steady_clock::now();
  WaitForWork(10000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  DestroyTarget(target);
}

TEST(EventLoop, TimerDeliversWmTimerWithItsIdUntilKilled) {
  int ticks = 0;
  std::uintptr_t id = 0;
  const TargetId target = CreateTarget([&](const Message& m) {
    if (m.number == WM_TIMER) {
      ++ticks;
      id = m.wParam;
    }
  });
  ASSERT_TRUE(SetTimer(target, 1, 20));
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }, 2000));
  EXPECT_EQ(id, 1u);
  KillTimer(target, 1);
  const int before = ticks;
  WaitForWork(60);
  ProcessMessages();
  EXPECT_EQ(ticks, before);
  DestroyTarget(target);
}

TEST(EventLoop, AnExpiredTimerIsDeliveredOnceHoweverLateThePump) {
  int ticks = 0;
  const TargetId target = CreateTarget([&](const Message& m) { ticks += m.number == WM_TIMER; });
  SetTimer(target, 9, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  ProcessMessages();
  EXPECT_EQ(ticks, 1);
  DestroyTarget(target);
}

// A timer that is due again by the time its handler returns must not keep
// one pump going for ever; the handler stops it after a few rounds so that
// a broken loop fails instead of hanging.
TEST(EventLoop, ATimerSlowerThanItsPeriodLetsThePumpReturn) {
  int ticks = 0;
  const TargetId target = CreateTarget([&](const Message& m) {
    if (m.number != WM_TIMER) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    if (++ticks == 5) KillTimer(m.target, 1);
  });
  SetTimer(target, 1, 10);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  ProcessMessages();
  EXPECT_GE(ticks, 1);
  EXPECT_LE(ticks, 2);
  DestroyTarget(target);
}

TEST(EventLoop, WaitWithNothingToDoSleeps) {
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    WaitForWork(100);
    ProcessMessages();
  }
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.05);
}

// The loop ends for good once terminated, so the run gets a process of its
// own: the tests that run after it, or it again, find a loop that still runs.
TEST(EventLoopDeathTest, TerminateEndsTheMessageLoopAfterTheCurrentMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        bool after = false;
        const TargetId target = CreateTarget([&](const Message& m) {
          if (m.number == WM_USER + 1) {
            Terminate();
            after = true;
          }
        });
        PostMessage(target, WM_USER + 1);
        RunMessageLoop();
        std::exit(after && Terminated() ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace plat
