// Asynchronous host lookup: getaddrinfo runs on a helper thread, and its
// completion is posted to the GUI thread's queue like any notification.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "../sockets.h"

namespace plat::net {

namespace {

struct Lookup {
  TargetId target = kNoTarget;
  std::uint32_t message = 0;
  bool finished = false;
  bool cancelled = false;
  std::uint32_t address = 0;  // host byte order; 0 when the lookup failed
};

struct LookupTable {
  std::mutex mutex;
  LookupHandle next = 1;
  std::map<LookupHandle, Lookup> lookups;
};

// Never destroyed: a helper thread may still finish after the program has
// begun to exit.
LookupTable& Table() {
  static auto* table = new LookupTable;
  return *table;
}

int LookupErrorToSocketError(int error) {
  switch (error) {
    case 0:
      return 0;
    case EAI_NONAME:
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
      return WSANO_DATA;
    default:
      return WSANO_RECOVERY;
  }
}

// Returns the first IPv4 address of `name` (host byte order) and the error.
std::pair<std::uint32_t, int> Resolve(const std::string& name) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  const int error = getaddrinfo(name.c_str(), nullptr, &hints, &result);
  if (error != 0) return {0, LookupErrorToSocketError(error)};
  std::uint32_t address = 0;
  if (result && result->ai_addr && result->ai_addr->sa_family == AF_INET)
    address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(result);
  return address ? std::pair<std::uint32_t, int>{address, 0} : std::pair<std::uint32_t, int>{0, WSANO_DATA};
}

void Complete(LookupHandle handle, TargetId target, std::uint32_t message, std::uint32_t address, int error) {
  LookupTable& table = Table();
  // Posting under the lock: once CancelLookup returns, nothing more is posted.
  std::lock_guard lock(table.mutex);
  auto it = table.lookups.find(handle);
  if (it == table.lookups.end()) return;
  if (it->second.cancelled) {
    table.lookups.erase(it);
    return;
  }
  it->second.finished = true;
  it->second.address = address;
  if (!PostMessage(target, message, handle, MakeSelectLParam(0, static_cast<std::uint32_t>(error))))
    table.lookups.erase(it);
}

}  // namespace

LookupHandle AsyncGetHostByName(TargetId target, std::uint32_t message, const std::string& name) {
  LookupTable& table = Table();
  LookupHandle handle;
  {
    std::lock_guard lock(table.mutex);
    handle = table.next++;
    if (table.next == 0) table.next = 1;
    table.lookups[handle] = Lookup{target, message};
  }
  try {
    std::thread([=] {
      const auto [address, error] = Resolve(name);
      Complete(handle, target, message, address, error);
    }).detach();
  } catch (const std::system_error&) {
    std::lock_guard lock(table.mutex);
    table.lookups.erase(handle);
    return 0;
  }
  return handle;
}

bool TakeLookupResult(LookupHandle handle, std::uint32_t* address) {
  LookupTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.lookups.find(handle);
  if (it == table.lookups.end() || !it->second.finished) return false;
  const std::uint32_t found = it->second.address;
  table.lookups.erase(it);
  if (address) *address = found;
  return found != 0;
}

void CancelLookup(LookupHandle handle) {
  LookupTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.lookups.find(handle);
  if (it == table.lookups.end()) return;
  if (it->second.finished) {
    // Its report is already queued, unless it was handled without taking
    // the result.
    RemoveQueuedMessages(it->second.target, it->second.message, handle);
    table.lookups.erase(it);
  } else {
    it->second.cancelled = true;
  }
}

}  // namespace plat::net
