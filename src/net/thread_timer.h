// A timer component: raises OnTimer every Interval milliseconds while it is
// enabled, through the GUI thread's message queue.
#pragma once

#include <cstdint>

#include "platform/component.h"
#include "platform/messages.h"

namespace net {

class TThreadTimer : public plat::TComponent {
 public:
  explicit TThreadTimer(plat::TComponent* owner);
  ~TThreadTimer() override;

  std::uint32_t Interval() const { return interval_; }
  bool Enabled() const { return enabled_; }
  const plat::TNotifyEvent& OnTimer() const { return onTimer_; }

  // Setting the value a property already has does nothing; any change (and
  // any new OnTimer) restarts the countdown.
  void SetInterval(std::uint32_t interval);
  void SetEnabled(bool enabled);
  void SetOnTimer(plat::TNotifyEvent onTimer);

  // Stops the system timer and starts it again when Interval is not 0, the
  // timer is enabled and has a handler. Throws plat::Exception "No Timer"
  // when the system refuses a timer.
  void UpdateTimer();

 private:
  static constexpr std::uint32_t kTimerId = 1;

  void HandleMessage(const plat::Message& message);

  std::uint32_t interval_ = 1000;
  bool enabled_ = true;
  plat::TNotifyEvent onTimer_;
  plat::TargetId window_ = plat::kNoTarget;
};

}  // namespace net
