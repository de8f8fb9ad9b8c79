// A timer component: while enabled, with an interval and a handler, its
// OnTimer event runs every Interval milliseconds from the message loop.
#pragma once

#include <cstdint>

#include "component.h"
#include "exception.h"
#include "messages.h"

namespace plat {

// The system would not give the program another timer.
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
  const char* ClassName() const override { return "EOutOfResources"; }
};

class TTimer : public TComponent {
 public:
  explicit TTimer(TComponent* owner);
  ~TTimer() override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t intervalMs);
  const TNotifyEvent& OnTimer() const { return onTimer_; }
  void SetOnTimer(TNotifyEvent handler);

 private:
  // Runs the system timer exactly when enabled, with a non-zero interval and
  // a handler; restarting it begins a new full interval.
  void UpdateTimer();
  void Tick();

  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
  TNotifyEvent onTimer_;
  TargetId target_ = kNoTarget;
};

}  // namespace plat
