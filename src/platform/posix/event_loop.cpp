// The GUI thread's message loop on POSIX: a queue of posted messages, timers,
// watched descriptors and a self-pipe that wakes poll() when another thread
// posts. One poll() call waits for all of them, so an idle wait costs no
// processor time.
#include "event_loop.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "../messages.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;

// A periodic timer keyed by target and id; due is the next firing time.
struct Timer {
  TargetId target;
  std::uint32_t id;
  std::chrono::milliseconds period;
  Clock::time_point due;
};

// events 0 keeps the entry registered while poll skips it.
struct WatchedFd {
  short events = 0;
  std::function<void(short)> onReady;
};

// Built on first use by Loop(); owner_ is the thread making that first call, taken as the GUI
// thread.
class EventLoop {
 public:
  EventLoop() {
    // If pipe fails both ends stay -1: Wake writes nothing and poll ignores the negative
    // descriptor, so posts from other threads are only seen at the next timeout.
    if (pipe(wakePipe_) == 0) {
      for (int fd : wakePipe_) {
        // Nonblocking, so Wake never blocks on a full pipe and DrainWakePipe stops once the pipe
        // is empty.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
      }
    }
  }

  TargetId CreateTarget(MessageHandler handler) {
    std::lock_guard lock(mutex_);
    // Target ids count up from 1.
    const TargetId id = nextTarget_++;
    targets_[id] = std::move(handler);
    return id;
  }

  void DestroyTarget(TargetId target) {
    std::lock_guard lock(mutex_);
    targets_.erase(target);
    // Destroying a target also drops its queued messages and its timers.
    std::erase_if(queue_, [&](const Message& m) { return m.target == target; });
    std::erase_if(timers_, [&](const Timer& t) { return t.target == target; });
  }

  bool Post(const Message& message) {
    {
      std::lock_guard lock(mutex_);
      // A post to an unknown or destroyed target is refused with false.
      if (!targets_.contains(message.target)) return false;
      queue_.push_back(message);
    }
    // The GUI thread looks at the queue before it sleeps; only a post from
    // another thread can find it asleep.
    if (std::this_thread::get_id() != owner_) Wake();
    return true;
  }

  void RemoveQueued(TargetId target, std::uint32_t number, std::uintptr_t wParam) {
    std::lock_guard lock(mutex_);
    std::erase_if(queue_,
                  [&](const Message& m) { return m.target == target && m.number == number && m.wParam == wParam; });
  }

  bool SetTimer(TargetId target, std::uint32_t id, std::uint32_t periodMs) {
    std::lock_guard lock(mutex_);
    if (!targets_.contains(target)) return false;
    // A period of 0 becomes 1 ms; setting an existing target and id replaces that timer and counts
    // its period again from now.
    const auto period = std::chrono::milliseconds(std::max<std::uint32_t>(periodMs, 1));
    std::erase_if(timers_, [&](const Timer& t) { return t.target == target && t.id == id; });
    timers_.push_back({target, id, period, Clock::now() + period});
    return true;
  }

  void KillTimer(TargetId target, std::uint32_t id) {
    std::lock_guard lock(mutex_);
    std::erase_if(timers_, [&](const Timer& t) { return t.target == target && t.id == id; });
  }

  void Watch(int fd, short events, std::function<void(short)> onReady) {
    // A second Watch on the same fd replaces its events and callback; no lock, so only the GUI
    // thread may call this.
    watches_[fd] = {events, std::move(onReady)};
  }
  void Unwatch(int fd) { watches_.erase(fd); }
  void SetUiSource(UiEventSource* source) { ui_ = source; }

  void ProcessMessages() {
    // A zero timeout only collects what is ready now; descriptor callbacks run before UI events
    // and queued messages.
    PollOnce(0, /*handleReady=*/true);
    if (ui_) ui_->DispatchPendingEvents();
    DispatchQueueAndTimers();
  }

  void WaitForWork(int maxWaitMs) {
    {
      std::lock_guard lock(mutex_);
      // Queued messages return at once; due timers do not, but WaitBound then yields 0.
      if (!queue_.empty()) return;
    }
    // Ready descriptors are not handled here; the zero-timeout poll in ProcessMessages sees them
    // again.
    PollOnce(WaitBound(maxWaitMs), /*handleReady=*/false);
  }

  void Terminate() {
    // The wake-up lets a WaitForWork(-1) in progress return so the caller sees the flag.
    terminated_ = true;
    Wake();
  }
  bool Terminated() const { return terminated_; }

  void Wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost when this write fails.
    if (wakePipe_[1] >= 0 && write(wakePipe_[1], &byte, 1) < 0) return;
  }

 private:
  // How long poll() may sleep: up to the next timer, the toolkit's limit and
  // the caller's bound.
  int WaitBound(int maxWaitMs) {
    // A negative bound means no limit: bound(-1, 30) is 30, bound(50, 30) is 30.
    auto bound = [](int a, int b) { return a < 0 ? b : (b < 0 ? a : std::min(a, b)); };
    int wait = maxWaitMs;
    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      for (const Timer& t : timers_) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
        // Rounded up: a timer 2.4 ms away truncates to 2 and waits 3, so poll does not wake early
        // and spin; an overdue timer gives 0.
        wait = bound(wait, static_cast<int>(std::max<long long>(left + (t.due > now ? 1 : 0), 0)));
      }
    }
    if (ui_) wait = bound(wait, ui_->MaxSleepMs());
    return wait;
  }

  void PollOnce(int timeoutMs, bool handleReady) {
    std::vector<pollfd> fds;
    // Slots 0 and 1 are the wake pipe and the UI descriptor (-1 without one, which poll skips);
    // watches start at index 2.
    fds.push_back({wakePipe_[0], POLLIN, 0});
    const int uiFd = ui_ ? ui_->EventDescriptor() : -1;
    fds.push_back({uiFd, POLLIN, 0});
    // A watch without events gets fd -1, skipped by poll but keeping its slot.
    for (const auto& [fd, watch] : watches_) fds.push_back({watch.events ? fd : -1, watch.events, 0});

    int ready;
    do {
      ready = poll(fds.data(), fds.size(), timeoutMs);
    } while (ready < 0 && errno == EINTR);
    // On a timeout or a poll error nothing is drained or handled.
    if (ready <= 0) return;
    if (fds[0].revents) DrainWakePipe();
    if (!handleReady) return;
    for (std::size_t i = 2; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      // Looked up again by fd because an earlier callback may have removed or replaced this watch.
      auto it = watches_.find(fds[i].fd);
      if (it == watches_.end() || !it->second.onReady) continue;
      auto onReady = it->second.onReady;  // the callback may change the watch
      onReady(fds[i].revents);
    }
  }

  void DrainWakePipe() {
    char buffer[64];
    // Reads until the nonblocking read fails on an empty pipe, so one drain clears any number of
    // wake-ups.
    while (read(wakePipe_[0], buffer, sizeof buffer) > 0) {
    }
  }

  // Posted messages first; due timers are delivered once each when the queue
  // is empty, as the desktop platform synthesises its timer messages.
  void DispatchQueueAndTimers() {
    // Records each timer delivered in this call, so a timer whose period elapses again while
    // handlers run is not repeated now.
    std::vector<std::pair<TargetId, std::uint32_t>> delivered;
    for (;;) {
      Message message;
      // The queue is emptied before each timer, so messages posted by a timer's handler run before
      // the next timer.
      if (!PopMessage(message) && !PopDueTimer(delivered, message)) return;
      Dispatch(message);
    }
  }

  bool PopMessage(Message& out) {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    out = queue_.front();
    queue_.pop_front();
    return true;
  }

  bool PopDueTimer(std::vector<std::pair<TargetId, std::uint32_t>>& delivered, Message& out) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (Timer& t : timers_) {
      if (t.due > now) continue;
      const auto key = std::make_pair(t.target, t.id);
      if (std::find(delivered.begin(), delivered.end(), key) != delivered.end()) continue;
      delivered.push_back(key);
      // The next due time counts from now, not from the old due time, so a late timer does not
      // fire repeatedly to catch up.
      t.due = now + t.period;
      // The timer's id travels as wParam, lParam is 0.
      out = {t.target, WM_TIMER, t.id, 0};
      return true;
    }
    return false;
  }

  void Dispatch(const Message& message) {
    MessageHandler handler;
    {
      std::lock_guard lock(mutex_);
      auto it = targets_.find(message.target);
      if (it == targets_.end()) return;
      handler = it->second;  // the handler may destroy its own target
    }
    // Called outside the lock, so the handler may post, set timers or destroy targets.
    if (handler) handler(message);
  }

  const std::thread::id owner_ = std::this_thread::get_id();  // the GUI thread
  std::mutex mutex_;  // guards targets_, queue_ and timers_ (posts come from any thread)
  std::map<TargetId, MessageHandler> targets_;
  TargetId nextTarget_ = 1;
  std::deque<Message> queue_;
  std::vector<Timer> timers_;
  std::map<int, WatchedFd> watches_;  // GUI thread only
  // Not owned; polled for its descriptor, sleep limit and pending events.
  UiEventSource* ui_ = nullptr;
  bool terminated_ = false;
  int wakePipe_[2] = {-1, -1};
};

EventLoop& Loop() {
  // Constructed by the first call, on that caller's thread.
  static EventLoop loop;
  return loop;
}

}  // namespace

TargetId CreateTarget(MessageHandler handler) { return Loop().CreateTarget(std::move(handler)); }
void DestroyTarget(TargetId target) { Loop().DestroyTarget(target); }
bool PostMessage(TargetId target, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam) {
  return Loop().Post({target, number, wParam, lParam});
}
void RemoveQueuedMessages(TargetId target, std::uint32_t number, std::uintptr_t wParam) {
  Loop().RemoveQueued(target, number, wParam);
}
bool SetTimer(TargetId target, std::uint32_t id, std::uint32_t periodMs) {
  return Loop().SetTimer(target, id, periodMs);
}
void KillTimer(TargetId target, std::uint32_t id) { Loop().KillTimer(target, id); }
void ProcessMessages() { Loop().ProcessMessages(); }
void WaitForWork(int maxWaitMs) { Loop().WaitForWork(maxWaitMs); }
void RunMessageLoop() {
  // Each pass sleeps until there is work, then handles it; a Terminate during a pass ends the loop
  // after it.
  while (!Loop().Terminated()) {
    Loop().WaitForWork(-1);
    Loop().ProcessMessages();
  }
}
void Terminate() { Loop().Terminate(); }
bool Terminated() { return Loop().Terminated(); }
void SetUiEventSource(UiEventSource* source) { Loop().SetUiSource(source); }

namespace posix {
void WatchDescriptor(int fd, short pollEvents, std::function<void(short)> onReady) {
  Loop().Watch(fd, pollEvents, std::move(onReady));
}
void UnwatchDescriptor(int fd) { Loop().Unwatch(fd); }
void WakeLoop() { Loop().Wake(); }
}  // namespace posix

}  // namespace plat
