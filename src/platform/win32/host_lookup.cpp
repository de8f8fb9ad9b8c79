// Asynchronous host lookup on Win32: WSAAsyncGetHostByName. Its completion
// goes to a relay target of this file first, which reads the host entry and
// passes the outcome on to the caller's target under the caller's handle.
// The relay is what lets a cancelled lookup stay silent: WinSock may still
// complete a lookup whose cancel came too late (and Wine ignores the cancel
// altogether), but the relay drops what nobody waits for.
#include <cstring>
#include <map>
#include <memory>

#include "../sockets.h"
#include "event_loop.h"
#include "windows_api.h"

namespace plat::net {

namespace {

constexpr UINT kLookupDone = WM_USER;

struct Lookup {
  HANDLE task = nullptr;
  TargetId target = kNoTarget;
  std::uint32_t message = 0;
  // WinSock writes the host entry here, at any time until it reports.
  std::unique_ptr<char[]> hostEntry = std::make_unique<char[]>(MAXGETHOSTSTRUCT);
  bool cancelled = false;
  bool finished = false;
  std::uint32_t address = 0;  // host byte order; 0 when the lookup failed
};

// The first IPv4 address of a host entry, in host byte order; 0 if none.
std::uint32_t FirstAddress(const char* buffer) {
  const auto* entry = reinterpret_cast<const hostent*>(buffer);
  if (entry->h_addrtype != AF_INET || entry->h_length != 4 || !entry->h_addr_list || !entry->h_addr_list[0])
    return 0;
  in_addr address{};
  std::memcpy(&address, entry->h_addr_list[0], sizeof address);
  return ntohl(address.s_addr);
}

// GUI thread only: lookups are started, reported and taken there.
class Lookups {
 public:
  LookupHandle Start(TargetId target, std::uint32_t message, const std::string& name) {
    HWND relay = RelayWindow();
    if (!relay) return 0;
    const LookupHandle handle = UnusedHandle();
    Lookup& lookup = lookups_[handle];
    lookup.target = target;
    lookup.message = message;
    lookup.task = WSAAsyncGetHostByName(relay, kLookupDone, name.c_str(), lookup.hostEntry.get(), MAXGETHOSTSTRUCT);
    if (!lookup.task) {
      lookups_.erase(handle);
      return 0;
    }
    ForgetHonouredCancel(handle, lookup.task);
    return handle;
  }

  bool Take(LookupHandle handle, std::uint32_t* address) {
    auto it = lookups_.find(handle);
    if (it == lookups_.end() || !it->second.finished) return false;
    const std::uint32_t found = it->second.address;
    lookups_.erase(it);
    if (address) *address = found;
    return found != 0;
  }

  // A running lookup keeps its entry until WinSock reports, since until then
  // WinSock may write to its buffer; a cancel that WinSock honours means it
  // never reports, and the entry stays for the rest of the run.
  void Cancel(LookupHandle handle) {
    auto it = lookups_.find(handle);
    if (it == lookups_.end()) return;
    if (it->second.finished) {
      RemoveQueuedMessages(it->second.target, it->second.message, handle);
      lookups_.erase(it);
      return;
    }
    it->second.cancelled = true;
    WSACancelAsyncRequest(it->second.task);
  }

 private:
  void OnLookupDone(const Message& done) {
    auto it = FindTask(reinterpret_cast<HANDLE>(done.wParam));
    if (it == lookups_.end()) return;
    Lookup& lookup = it->second;
    if (lookup.cancelled) {
      lookups_.erase(it);
      return;
    }
    const int error = WSAGETASYNCERROR(done.lParam);
    lookup.finished = true;
    lookup.address = error == 0 ? FirstAddress(lookup.hostEntry.get()) : 0;
    // The low half of WinSock's answer is the size of the host entry; the
    // caller gets only the error, as a select notification carries it.
    if (!PostMessage(lookup.target, lookup.message, it->first, MakeSelectLParam(0, static_cast<std::uint32_t>(error))))
      lookups_.erase(it);
  }

  std::map<LookupHandle, Lookup>::iterator FindTask(HANDLE task) {
    for (auto it = lookups_.begin(); it != lookups_.end(); ++it)
      if (it->second.task == task) return it;
    return lookups_.end();
  }

  // WinSock gives out the handle of a task again only once that task is
  // over: an older lookup under the same handle was cancelled in time and
  // will never report.
  void ForgetHonouredCancel(LookupHandle current, HANDLE task) {
    std::erase_if(lookups_, [&](const auto& entry) { return entry.first != current && entry.second.task == task; });
  }

  // Made on first use, on the GUI thread, and kept for the whole run.
  HWND RelayWindow() {
    if (relay_ == kNoTarget) relay_ = CreateTarget([this](const Message& m) { OnLookupDone(m); });
    return win32::WindowOfTarget(relay_);
  }

  LookupHandle UnusedHandle() {
    while (next_ == 0 || lookups_.contains(next_)) ++next_;
    return next_++;
  }

  TargetId relay_ = kNoTarget;
  LookupHandle next_ = 1;
  std::map<LookupHandle, Lookup> lookups_;
};

// Never destroyed: WinSock may still write to the buffer of an unfinished
// lookup while the program exits.
Lookups& Table() {
  static auto* table = new Lookups;
  return *table;
}

}  // namespace

LookupHandle AsyncGetHostByName(TargetId target, std::uint32_t message, const std::string& name) {
  return Table().Start(target, message, name);
}

bool TakeLookupResult(LookupHandle handle, std::uint32_t* address) { return Table().Take(handle, address); }

void CancelLookup(LookupHandle handle) { Table().Cancel(handle); }

}  // namespace plat::net
