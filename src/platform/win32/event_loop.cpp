// The GUI thread's message loop on Win32. Every target is a hidden
// message-only window of one class, so posted messages, WinSock's
// notifications and the system's timers all arrive in the thread's own
// queue, next to the messages of the program's ordinary windows, and one
// PeekMessage loop serves them all.
#include "event_loop.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

namespace {

constexpr wchar_t kWindowClass[] = L"HiddenMessageTarget";
// Numbers from WM_USER up to here are the program's; below are the system's
// messages, above are the registered ones.
constexpr UINT kLastProgramMessage = 0xBFFF;

bool IsProgramMessage(UINT number) { return number >= WM_USER && number <= kLastProgramMessage; }

struct Target {
  HWND window = nullptr;
  MessageHandler handler;
};

// Which window and handler each target id stands for. Posts come from any
// thread; the rest happens on the GUI thread.
class TargetTable {
 public:
  TargetId Add(HWND window, MessageHandler handler) {
    std::lock_guard lock(mutex_);
    const TargetId id = UnusedId();
    targets_[id] = {window, std::move(handler)};
    return id;
  }

  HWND Remove(TargetId id) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(id);
    if (it == targets_.end()) return nullptr;
    HWND window = it->second.window;
    targets_.erase(it);
    return window;
  }

  HWND WindowOf(TargetId id) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(id);
    return it == targets_.end() ? nullptr : it->second.window;
  }

  // A copy: the handler may destroy its own target.
  MessageHandler HandlerOf(TargetId id) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(id);
    return it == targets_.end() ? nullptr : it->second.handler;
  }

  // Under the lock, so that a target being destroyed either gets the
  // message before its window goes or refuses it.
  bool Post(const Message& message) {
    std::lock_guard lock(mutex_);
    auto it = targets_.find(message.target);
    return it != targets_.end() &&
           PostMessageW(it->second.window, message.number, message.wParam, message.lParam) != 0;
  }

 private:
  // Ids count up, so a destroyed target's id is not given out again until
  // the count wraps.
  TargetId UnusedId() {
    while (next_ == kNoTarget || targets_.contains(next_)) ++next_;
    return next_++;
  }

  std::mutex mutex_;
  std::map<TargetId, Target> targets_;
  TargetId next_ = 1;
};

TargetTable& Targets() {
  static TargetTable targets;
  return targets;
}

// The GUI thread is the one the program starts on.
const DWORD guiThread = GetCurrentThreadId();
std::atomic<bool> terminated = false;

// An exception must not unwind through the system's dispatching code: a
// handler's exception is kept here and raised once DispatchMessageW has
// returned (or, when a modal loop of the system dispatched the message, by
// the next pump). GUI thread only.
std::exception_ptr pendingException;

void RaisePendingException() {
  if (pendingException) std::rethrow_exception(std::exchange(pendingException, nullptr));
}

void Deliver(const Message& message) {
  const MessageHandler handler = Targets().HandlerOf(message.target);
  if (!handler) return;  // destroyed, with the message already taken from the queue
  try {
    handler(message);
  } catch (...) {
    if (!pendingException) pendingException = std::current_exception();
  }
}

// Messages of the system (creation, destruction) get the default handling;
// the target sees its timers and the program's messages.
LRESULT CALLBACK TargetWindowProc(HWND window, UINT number, WPARAM wParam, LPARAM lParam) {
  const auto target = static_cast<TargetId>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (target == kNoTarget || (number != WM_TIMER && !IsProgramMessage(number)))
    return DefWindowProcW(window, number, wParam, lParam);
  Deliver({target, number, wParam, lParam});
  return 0;
}

HINSTANCE Module() { return GetModuleHandleW(nullptr); }

bool RegisterTargetClass() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TargetWindowProc;
    windowClass.hInstance = Module();
    windowClass.lpszClassName = kWindowClass;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

}  // namespace

// A window belongs to the thread that creates it: targets are created and
// destroyed on the GUI thread.
TargetId CreateTarget(MessageHandler handler) {
  if (!RegisterTargetClass()) return kNoTarget;
  HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Module(), nullptr);
  if (!window) return kNoTarget;
  const TargetId id = Targets().Add(window, std::move(handler));
  SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(id));
  return id;
}

// The window takes its timers and its queued messages with it.
void DestroyTarget(TargetId target) {
  if (HWND window = Targets().Remove(target)) DestroyWindow(window);
}

bool PostMessage(TargetId target, std::uint32_t number, std::uintptr_t wParam, std::intptr_t lParam) {
  return IsProgramMessage(number) && Targets().Post({target, number, wParam, lParam});
}

// Others of the same number are posted again behind the queue, in their order.
void RemoveQueuedMessages(TargetId target, std::uint32_t number, std::uintptr_t wParam) {
  HWND window = Targets().WindowOf(target);
  if (!window) return;
  std::vector<MSG> others;
  MSG msg;
  while (PeekMessageW(&msg, window, number, number, PM_REMOVE))
    if (msg.wParam != wParam) others.push_back(msg);
  for (const MSG& kept : others) PostMessageW(kept.hwnd, kept.message, kept.wParam, kept.lParam);
}

bool SetTimer(TargetId target, std::uint32_t id, std::uint32_t periodMs) {
  HWND window = Targets().WindowOf(target);
  return window && ::SetTimer(window, id, periodMs, nullptr) != 0;
}

void KillTimer(TargetId target, std::uint32_t id) {
  if (HWND window = Targets().WindowOf(target)) ::KillTimer(window, id);
}

// Until the queue is empty. The system makes a timer's message whenever the
// queue has nothing else, so a timer whose handler outlasts its period would
// come due again and again: its second expiry in one call ends the call,
// after being handled.
void ProcessMessages() {
  RaisePendingException();
  std::vector<std::pair<HWND, WPARAM>> timersSeen;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    bool timerAgain = false;
    if (msg.message == WM_TIMER) {
      const std::pair<HWND, WPARAM> timer{msg.hwnd, msg.wParam};
      timerAgain = std::find(timersSeen.begin(), timersSeen.end(), timer) != timersSeen.end();
      timersSeen.push_back(timer);
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    RaisePendingException();
    if (timerAgain) return;
  }
}

// MWMO_INPUTAVAILABLE: a message already in the queue ends the wait too, not
// only one that arrives after the last look at the queue.
void WaitForWork(int maxWaitMs) {
  const DWORD timeout = maxWaitMs < 0 ? INFINITE : static_cast<DWORD>(maxWaitMs);
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void RunMessageLoop() {
  while (!terminated) {
    WaitForWork(-1);
    ProcessMessages();
  }
}

// From another thread the GUI thread may be asleep in WaitForWork: an empty
// thread message wakes it.
void Terminate() {
  terminated = true;
  if (GetCurrentThreadId() != guiThread) PostThreadMessageW(guiThread, WM_NULL, 0, 0);
}

bool Terminated() { return terminated; }

// The program's windows are ordinary windows of the GUI thread: their
// messages come through the same queue, and there is nothing else to watch.
void SetUiEventSource(UiEventSource*) {}

namespace win32 {
HWND WindowOfTarget(TargetId target) { return Targets().WindowOf(target); }
}  // namespace win32

}  // namespace plat
