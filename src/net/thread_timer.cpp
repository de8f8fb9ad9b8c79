#include "thread_timer.h"

#include "platform/application.h"
#include "platform/exception.h"

namespace net {

TThreadTimer::TThreadTimer(plat::TComponent* owner) : TComponent(owner) {
  window_ = plat::CreateTarget([this](const plat::Message& message) { HandleMessage(message); });
}

TThreadTimer::~TThreadTimer() {
  enabled_ = false;
  plat::KillTimer(window_, kTimerId);
  plat::DestroyTarget(window_);
}

void TThreadTimer::SetInterval(std::uint32_t interval) {
  if (interval == interval_) return;
  interval_ = interval;
  UpdateTimer();
}

void TThreadTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  UpdateTimer();
}

void TThreadTimer::SetOnTimer(plat::TNotifyEvent onTimer) {
  onTimer_ = std::move(onTimer);
  UpdateTimer();
}

void TThreadTimer::UpdateTimer() {
  plat::KillTimer(window_, kTimerId);
  if (interval_ != 0 && enabled_ && onTimer_ && !plat::SetTimer(window_, kTimerId, interval_))
    throw plat::Exception("No Timer");
}

void TThreadTimer::HandleMessage(const plat::Message& message) {
  if (message.number != plat::WM_TIMER || !onTimer_) return;
  // The handler may change or destroy this timer: call a copy.
  const plat::TNotifyEvent handler = onTimer_;
  plat::DispatchEvent([&] { handler(this); });
}

}  // namespace net
