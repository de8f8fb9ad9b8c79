// Asynchronous sockets on Win32: WinSock posts the notifications to the
// target's hidden window itself (WSAAsyncSelect) and re-enables them by its
// own rules, which are the ones the callers were written for. What is left
// here is turning the platform's types into WinSock's.
#include "../sockets.h"
#include "event_loop.h"
#include "windows_api.h"

#include "../socket_address.h"

#include <map>

namespace plat::net {

namespace {

// Handles are converted like every kernel handle between 32 and 64 bits:
// sign-extended, so that kInvalidSocket becomes INVALID_SOCKET.
SOCKET ToSocket(Socket s) { return static_cast<SOCKET>(static_cast<std::intptr_t>(s)); }
Socket FromSocket(SOCKET s) { return static_cast<Socket>(s); }

// Where each socket's notifications go. GUI thread only.
struct Selection {
  TargetId target;
  std::uint32_t message;
};
std::map<SOCKET, Selection>& Selections() {
  static std::map<SOCKET, Selection> selections;
  return selections;
}

// Notifications WinSock has posted stay queued after closesocket, and the
// next socket often gets the same handle: it would take them for its own
// (a stale FD_CLOSE closing a fresh connection).
void DropQueuedNotifications(SOCKET s) {
  const auto it = Selections().find(s);
  if (it == Selections().end()) return;
  const Selection selection = it->second;
  Selections().erase(it);
  RemoveQueuedMessages(selection.target, selection.message, s);
}

}  // namespace

int Startup(std::uint16_t requestedVersion, ServiceInfo* info) {
  WSADATA data{};
  const int error = WSAStartup(requestedVersion, &data);
  if (error != 0) return error;
  if (info) {
    info->version = data.wVersion;
    info->highVersion = data.wHighVersion;
    info->description = data.szDescription;
    info->systemStatus = data.szSystemStatus;
    info->maxSockets = data.iMaxSockets;
    info->maxUdpDatagram = data.iMaxUdpDg;
  }
  return 0;
}

void Cleanup() { WSACleanup(); }

int LastError() { return WSAGetLastError(); }

void SetLastError(int socketError) { WSASetLastError(socketError); }

// WinSock's calls report WinSock's numbers: there is no errno to turn.
int ErrnoToSocketError(int socketError) { return socketError; }

// Not inherited: the program started at the end of an update must not keep
// the updater's connections open.
Socket CreateTcpSocket() {
  return FromSocket(
      WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT));
}

int CloseSocket(Socket s) {
  const int result = closesocket(ToSocket(s));
  if (result == 0) DropQueuedNotifications(ToSocket(s));
  return result;
}

int ShutdownSend(Socket s) { return shutdown(ToSocket(s), SD_SEND); }

int SetLingerReset(Socket s) {
  const linger option{1, 0};
  return setsockopt(ToSocket(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&option), sizeof option);
}

int SetReceiveBuffer(Socket s, int bytes) {
  return setsockopt(ToSocket(s), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
}

int AsyncSelect(Socket s, TargetId target, std::uint32_t message, std::uint32_t events) {
  const HWND window = win32::WindowOfTarget(target);
  const int result = WSAAsyncSelect(ToSocket(s), window, message, static_cast<long>(events));
  if (result == 0) Selections()[ToSocket(s)] = {target, message};
  return result;
}

int Connect(Socket s, const Ipv4Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  return connect(ToSocket(s), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int Bind(Socket s, const Ipv4Endpoint& local) {
  const sockaddr_in address = ToSockaddr(local);
  return bind(ToSocket(s), reinterpret_cast<const sockaddr*>(&address), sizeof address);
}

int Listen(Socket s, int backlog) { return listen(ToSocket(s), backlog); }

Socket Accept(Socket s, Ipv4Endpoint* peer) {
  sockaddr_in address{};
  int length = sizeof address;
  const SOCKET accepted = accept(ToSocket(s), reinterpret_cast<sockaddr*>(&address), &length);
  if (accepted != INVALID_SOCKET && peer) *peer = FromSockaddr(address);
  return FromSocket(accepted);
}

int Send(Socket s, const void* data, int length) {
  return send(ToSocket(s), static_cast<const char*>(data), length, 0);
}

bool WaitWritable(Socket s, int timeoutMs) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(ToSocket(s), &writable);
  fd_set failed = writable;  // a failed connection is reported here, not as writable
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return select(0, nullptr, &writable, &failed, timeoutMs < 0 ? nullptr : &limit) > 0;
}

int Recv(Socket s, void* buffer, int length, bool peek) {
  return recv(ToSocket(s), static_cast<char*>(buffer), length, peek ? MSG_PEEK : 0);
}

int GetLocalEndpoint(Socket s, Ipv4Endpoint* local) {
  sockaddr_in address{};
  int length = sizeof address;
  if (getsockname(ToSocket(s), reinterpret_cast<sockaddr*>(&address), &length) != 0) return SOCKET_ERROR;
  if (local) *local = FromSockaddr(address);
  return 0;
}

// inet_addr answers text that is no address with all ones, so the broadcast
// address 255.255.255.255 counts as a name here, as it always has in WinSock.
bool ParseIpv4(const std::string& text, std::uint32_t* address) {
  if (text.empty()) return false;
  const unsigned long parsed = inet_addr(text.c_str());
  if (parsed == INADDR_NONE) return false;
  if (address) *address = ntohl(parsed);
  return true;
}

std::string FormatIpv4(std::uint32_t address) {
  in_addr value{};
  value.s_addr = htonl(address);
  return inet_ntoa(value);
}

}  // namespace plat::net
