#include "platform/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/messages.h"

namespace plat {
namespace {

// Pumps the loop until `done` or a generous bound; returns whether `done` held.
template <class Pred>
bool PumpUntil(Pred done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < end) {
    WaitForWork(50);
    ProcessMessages();
  }
  return done();
}

class ErrorRecorder : public Dialogs {
 public:
  explicit ErrorRecorder(std::vector<std::string>* errors) : errors_(errors) {}
  void ShowMessage(const std::string&, const std::string&) override {}
  void ShowError(const std::string&, const std::string& text) override { errors_->push_back(text); }
  DialogResult AskYesNoAll(const std::string&, const std::string&) override { return DialogResult::No; }
  DialogResult AskAbortRetryIgnore(const std::string&, const std::string&) override { return DialogResult::Abort; }
  DialogResult AskOkCancel(const std::string&, const std::string&) override { return DialogResult::Cancel; }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  void SetCursor(Cursor) override {}

 private:
  std::vector<std::string>* errors_;
};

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
  std::vector<std::string> errors;
  InstallDialogs(std::make_unique<ErrorRecorder>(&errors));
  TTimer timer(nullptr);
  timer.SetInterval(10);
  timer.SetOnTimer([&](TComponent*) {
    timer.SetEnabled(false);
    throw Exception("Host not found");
  });
  EXPECT_TRUE(PumpUntil([&] { return !errors.empty(); }));
  EXPECT_EQ(errors, std::vector<std::string>{"Host not found."});
  InstallDialogs(MakeTerminalDialogs());
}

}  // namespace
}  // namespace plat
