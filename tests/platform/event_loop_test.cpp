#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/messages.h"

namespace plat {
namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Pumps until `done` or the bound passes; returns whether `done` was reached.
template <class Pred>
bool PumpUntil(Pred done, int boundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    WaitForWork(50);
    ProcessMessages();
  }
  return true;
}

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

TEST(EventLoop, DestroyedTargetGetsNothingMoreAndRefusesPosts) {
  int count = 0;
  const TargetId target = CreateTarget([&](const Message&) { ++count; });
  PostMessage(target, 2000);
  DestroyTarget(target);
  ProcessMessages();
  EXPECT_EQ(count, 0);
  EXPECT_FALSE(PostMessage(target, 2000));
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

TEST(EventLoop, WaitWithNothingToDoSleeps) {
  const double cpuBefore = ProcessCpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    WaitForWork(100);
    ProcessMessages();
  }
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.05);
}

TEST(EventLoop, TerminateEndsTheMessageLoopAfterTheCurrentMessage) {
  bool after = false;
  const TargetId target = CreateTarget([&](const Message& m) {
    if (m.number == 1) {
      Terminate();
      after = true;
    }
  });
  PostMessage(target, 1);
  RunMessageLoop();
  EXPECT_TRUE(after);
  EXPECT_TRUE(Terminated());
  DestroyTarget(target);
}

}  // namespace
}  // namespace plat
