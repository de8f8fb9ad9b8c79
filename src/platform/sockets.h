// Asynchronous TCP sockets that report their events as posted messages, and
// asynchronous host lookup. The calls and numbers follow the desktop socket
// API the FTP client was written for, so that a native implementation can sit
// beside the POSIX one: failures return -1 (or kInvalidSocket) and
// LastError() gives the error number of that API.
#pragma once

#include <cstdint>
#include <string>

#include "messages.h"

namespace plat::net {

// A descriptor on POSIX; on Windows a WinSock handle, which like every
// kernel handle has only 32 significant bits, also in a 64-bit process.
using Socket = int;
constexpr Socket kInvalidSocket = -1;

// Notification events (low 16 bits of lParam; the error is in the high 16).
constexpr std::uint32_t FD_READ = 1;
constexpr std::uint32_t FD_OOB = 4;
constexpr std::uint32_t FD_ACCEPT = 8;
constexpr std::uint32_t FD_CONNECT = 16;
constexpr std::uint32_t FD_CLOSE = 32;

inline std::intptr_t MakeSelectLParam(std::uint32_t event, std::uint32_t error) {
  return static_cast<std::intptr_t>((error << 16) | (event & 0xFFFF));
}
inline std::uint32_t SelectEvent(std::intptr_t lParam) { return static_cast<std::uint32_t>(lParam) & 0xFFFF; }
inline std::uint32_t SelectError(std::intptr_t lParam) { return (static_cast<std::uint32_t>(lParam) >> 16) & 0xFFFF; }

// Error numbers of the socket API.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// An IPv4 address and port, both in host byte order.
struct Ipv4Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// What the socket service reports about itself at start-up.
struct ServiceInfo {
  std::uint16_t version = 0x0101;
  std::uint16_t highVersion = 0x0101;
  std::string description;
  std::string systemStatus;
  unsigned maxSockets = 0;
  unsigned maxUdpDatagram = 0;
};

// Start-up and clean-up of the socket service (reference counted by callers).
int Startup(std::uint16_t requestedVersion, ServiceInfo* info);
void Cleanup();

int LastError();  // error number of the last failed call on this thread
void SetLastError(int socketError);  // for layers that stand in for the socket calls
// The socket API's number for an errno value of the POSIX socket calls. On
// Windows the socket calls report that number themselves, and it is
// returned unchanged.
int ErrnoToSocketError(int posixErrno);

Socket CreateTcpSocket();
int CloseSocket(Socket s);
int SetLingerReset(Socket s);  // close resets the connection at once
// Caps the socket's receive buffer, and with it the window the peer may
// fill ahead of what the program has read.
int SetReceiveBuffer(Socket s, int bytes);
// Ends the sending direction: the peer reads the end of the stream after
// every byte sent, while this side can still receive.
int ShutdownSend(Socket s);

// Puts the socket into asynchronous mode and asks for `events` to be posted as
// `message` to `target` (wParam = socket, lParam = event | error << 16).
// FD_READ is posted again after a receive while data remains; FD_ACCEPT again
// after an accept; FD_CONNECT and FD_CLOSE once. mask 0 cancels.
int AsyncSelect(Socket s, TargetId target, std::uint32_t message, std::uint32_t events);

int Connect(Socket s, const Ipv4Endpoint& to);  // -1 with WSAEWOULDBLOCK: in progress
int Bind(Socket s, const Ipv4Endpoint& local);
int Listen(Socket s, int backlog);
Socket Accept(Socket s, Ipv4Endpoint* peer);
int Send(Socket s, const void* data, int length);
// Waits, without handling any message, until the socket can take more bytes
// to send (true) or `timeoutMs` has passed (false; a negative time waits
// without limit).
bool WaitWritable(Socket s, int timeoutMs);
// Receives (or peeks, leaving the bytes in the socket) at most `length` bytes;
// 0 means the peer has closed; -1 with WSAEWOULDBLOCK: nothing pending.
int Recv(Socket s, void* buffer, int length, bool peek = false);
int GetLocalEndpoint(Socket s, Ipv4Endpoint* local);

// Dotted IPv4 text to address; false when the text is not one.
bool ParseIpv4(const std::string& text, std::uint32_t* address);
std::string FormatIpv4(std::uint32_t address);

// Asynchronous host lookup: resolves `name` off the GUI thread and posts
// `message` to `target` with wParam = the returned handle and lParam =
// error << 16 (0 on success). Fetch the result with TakeLookupResult while
// handling that message. Returns 0 when the lookup cannot be started.
using LookupHandle = std::uint32_t;
LookupHandle AsyncGetHostByName(TargetId target, std::uint32_t message, const std::string& name);
bool TakeLookupResult(LookupHandle handle, std::uint32_t* address);
void CancelLookup(LookupHandle handle);  // no message will be posted for it

}  // namespace plat::net
