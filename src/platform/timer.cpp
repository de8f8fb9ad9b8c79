#include "timer.h"

#include <utility>

#include "application.h"

namespace plat {

namespace {

constexpr std::uint32_t kTimerId = 1;
constexpr const char* kNoTimersText = "Not enough timers available";

}  // namespace

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
  target_ = CreateTarget([this](const Message& message) {
    if (message.number == WM_TIMER) Tick();
  });
}

TTimer::~TTimer() { DestroyTarget(target_); }

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TTimer::SetInterval(std::uint32_t intervalMs) {
  if (intervalMs == interval_) return;
  interval_ = intervalMs;
  UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler) {
  onTimer_ = std::move(handler);
  UpdateTimer();
}

void TTimer::UpdateTimer() {
  KillTimer(target_, kTimerId);
  if (!enabled_ || interval_ == 0 || !onTimer_) return;
  if (target_ == kNoTarget || !SetTimer(target_, kTimerId, interval_)) throw EOutOfResources(kNoTimersText);
}

void TTimer::Tick() {
  // An expiry already queued when the timer was stopped is not delivered.
  if (!enabled_ || interval_ == 0 || !onTimer_) return;
  // A copy: the handler may replace itself or disable the timer.
  const TNotifyEvent handler = onTimer_;
  DispatchEvent([&] { handler(this); });
}

}  // namespace plat
