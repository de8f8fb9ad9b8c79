// The GUI thread's message queue: hidden notification targets, posted
// messages, timers and the wait that lets the thread sleep until there is
// work. This stands in for the window messages, hidden windows and system
// timers of a desktop platform; sockets (sockets.h) and host lookups deliver
// their notifications through the same queue.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// A hidden window: something messages can be posted to.
using TargetId = std::uint32_t;
constexpr TargetId kNoTarget = 0;

constexpr std::uint32_t WM_TIMER = 275;
constexpr std::uint32_t WM_USER = 1024;

struct Message {
  TargetId target = kNoTarget;
  std::uint32_t number = 0;
  std::uintptr_t wParam = 0;
  std::intptr_t lParam = 0;
};

using MessageHandler = std::function<void(const Message&)>;

// Registers a target; its handler runs on the GUI thread for each message
// posted to it. Returns kNoTarget when no target can be made.
TargetId CreateTarget(MessageHandler handler);
// Removes the target, its timers and every message still queued for it.
void DestroyTarget(TargetId target);

// Queues a message. Safe to call from any thread (host lookups complete on a
// helper thread). Returns false when the target does not exist. The program's
// message numbers run from WM_USER to 0xBFFF; those below WM_USER are the
// system's own (a Windows target refuses them).
bool PostMessage(TargetId target, std::uint32_t number, std::uintptr_t wParam = 0,
                 std::intptr_t lParam = 0);
// Takes back the messages `number` with `wParam` still queued for `target`:
// news about something just closed or cancelled, which would otherwise reach
// whatever comes next under the same handle. GUI thread only.
void RemoveQueuedMessages(TargetId target, std::uint32_t number, std::uintptr_t wParam);

// Timers: per target and id, periodic, delivered as WM_TIMER with wParam = id.
// Like the desktop platform's timers, an expired timer is delivered once even
// if several periods have passed. Setting an existing timer restarts it.
bool SetTimer(TargetId target, std::uint32_t id, std::uint32_t periodMs);
void KillTimer(TargetId target, std::uint32_t id);

// Handles every pending message once: collects socket readiness and due
// timers without blocking, then dispatches until the queue is empty.
void ProcessMessages();

// Blocks until a message is queued, a watched socket is ready, a timer is due,
// the UI has events, or maxWaitMs has passed (-1: no bound). Dispatches
// nothing. This is what keeps the waiting loops from spinning the processor.
void WaitForWork(int maxWaitMs);

// The application's message loop: wait, process, until Terminate() is asked.
void RunMessageLoop();
void Terminate();
bool Terminated();

// A windowing toolkit that needs its own events served while the platform
// loop waits (the FLTK window). The loop also watches its descriptor.
class UiEventSource {
 public:
  virtual ~UiEventSource() = default;
  virtual int EventDescriptor() const = 0;  // -1: nothing to watch
  virtual void DispatchPendingEvents() = 0; // must not block
  // Longest the loop may sleep before the toolkit needs a turn (-1: no limit).
  virtual int MaxSleepMs() const { return -1; }
};
void SetUiEventSource(UiEventSource* source);

}  // namespace plat
