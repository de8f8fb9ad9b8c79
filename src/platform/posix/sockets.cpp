// Asynchronous sockets on POSIX: non-blocking descriptors watched by the
// message loop, whose readiness is turned into the notification messages a
// desktop socket service would post (FD_READ, FD_ACCEPT, FD_CONNECT,
// FD_CLOSE), with the same re-enabling rules: FD_READ and FD_ACCEPT are
// posted once and armed again by the next receive or accept; FD_CONNECT and
// FD_CLOSE are posted once per connection.
#include "../sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>

#include "../socket_address.h"
#include "event_loop.h"

namespace plat::net {

namespace {

// Per thread, as errno is; only Fail and SetLastError change it, so a successful call leaves the
// previous error in place.
thread_local int lastError = 0;

// Returns -1 so every int- or Socket-returning call can fail in one statement after recording the
// mapped error.
int Fail(int socketError) {
  lastError = socketError;
  return -1;
}

int FailFromErrno() { return Fail(ErrnoToSocketError(errno)); }

// Fresh until listen or connect. Finished follows a failed connect and watches nothing.
enum class Role { Fresh, Connecting, Connected, Listening, Finished };

// What the notification side knows about one descriptor. GUI thread only.
struct SocketState {
  Role role = Role::Fresh;
  TargetId target = kNoTarget;
  // Posted as the message id, with the descriptor as wParam.
  std::uint32_t message = 0;
  // The FD_* bits requested through AsyncSelect; a bit not set here is never posted, though the
  // state below still changes.
  std::uint32_t events = 0;
  // Cleared when FD_READ is posted; set again by Recv.
  bool readArmed = true;
  // Cleared when FD_ACCEPT is posted; set again by Accept.
  bool acceptArmed = true;
  bool closeReported = false;
  bool endOfStream = false;  // nothing more can arrive: no reason to watch for input
  // The poll mask last registered with the loop; Rewatch compares against it to skip needless
  // register and unregister calls.
  short watched = 0;
};

// Keyed by descriptor. Entries are made by CreateTcpSocket, Accept, AsyncSelect and Listen, and
// are erased only by CloseSocket.
std::map<int, SocketState>& States() {
  static std::map<int, SocketState> states;
  return states;
}

// The pointer stays valid while other descriptors are added, but not after this entry is erased.
SocketState* Find(int fd) {
  auto it = States().find(fd);
  return it == States().end() ? nullptr : &it->second;
}

// The poll events that can lead to a notification that is still wanted. A
// level-triggered condition nobody will act on must not stay watched, or
// the loop would wake up for it again and again.
short WantedEvents(const SocketState& s) {
  // A target of kNoTarget comes from AsyncSelect with no events, so the socket is never watched.
  if (s.target == kNoTarget || s.events == 0) return 0;
  switch (s.role) {
    case Role::Connecting:
      return POLLOUT;
    case Role::Listening:
      return (s.acceptArmed && (s.events & FD_ACCEPT)) ? POLLIN : 0;
    case Role::Connected: {
      short wanted = 0;
      if (s.readArmed && !s.endOfStream && (s.events & FD_READ)) wanted |= POLLIN;
      // The close is watched apart from input, so FD_CLOSE still arrives while FD_READ waits for
      // its re-arming Recv. Example: after FD_READ is posted with FD_READ|FD_CLOSE requested, the
      // mask is POLLRDHUP alone.
      if (!s.closeReported && (s.events & FD_CLOSE)) wanted |= POLLRDHUP;
      return wanted;
    }
    default:
      return 0;
  }
}

void OnReady(int fd, short revents);

// The callback captures only the descriptor and looks the state up again, so it never holds a
// reference into the map.
void Rewatch(int fd, SocketState& s) {
  const short wanted = WantedEvents(s);
  if (wanted == s.watched) return;
  s.watched = wanted;
  if (wanted == 0)
    posix::UnwatchDescriptor(fd);
  else
    posix::WatchDescriptor(fd, wanted, [fd](short revents) { OnReady(fd, revents); });
}

void Notify(int fd, const SocketState& s, std::uint32_t event, int error) {
  if (s.events & event)
    PostMessage(s.target, s.message, static_cast<std::uintptr_t>(fd),
                MakeSelectLParam(event, static_cast<std::uint32_t>(error)));
}

// Reading SO_ERROR also clears the pending error. If getsockopt itself fails, its errno is
// reported instead.
int PendingSocketError(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  return error == 0 ? 0 : ErrnoToSocketError(error);
}

// POLLOUT on a connecting socket shows either outcome; SO_ERROR tells which. Finished makes
// WantedEvents return 0, so OnReady's Rewatch drops the watch.
void OnConnectReady(int fd, SocketState& s) {
  const int error = PendingSocketError(fd);
  s.role = error == 0 ? Role::Connected : Role::Finished;
  Notify(fd, s, FD_CONNECT, error);
}

void OnConnectedReady(int fd, SocketState& s, short revents) {
  int closeError = 0;
  const bool ending = revents & (POLLRDHUP | POLLHUP | POLLERR);
  // Only when POLLRDHUP is watched does its absence prove the peer has not closed, so POLLIN must
  // mean data. Without that proof, POLLIN could be end of stream, and one byte is peeked to
  // decide.
  if (s.readArmed && (revents & POLLIN) && !ending && (s.watched & POLLRDHUP)) {
    // Readable while a close would have shown: there is data, no need to look.
    s.readArmed = false;
    Notify(fd, s, FD_READ, 0);
  } else if (s.readArmed && (revents & (POLLIN | POLLHUP | POLLERR))) {
    char byte;
    // The peeked byte stays queued for the caller's Recv.
    const ssize_t n = recv(fd, &byte, 1, MSG_PEEK);
    if (n > 0) {
      s.readArmed = false;
      Notify(fd, s, FD_READ, 0);
    } else if (n == 0) {
      // Orderly end: input is no longer watched, or level-triggered POLLIN would wake the loop for
      // ever.
      s.endOfStream = true;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
      s.endOfStream = true;
      closeError = ErrnoToSocketError(errno);
    }
  }
  if (ending) {
    // With POLLERR and no error from the peek, the socket's pending error goes with FD_CLOSE.
    if (closeError == 0 && (revents & POLLERR)) closeError = PendingSocketError(fd);
    if (!s.closeReported) Notify(fd, s, FD_CLOSE, closeError);
    // Set even when FD_CLOSE was not requested, so a later hang-up is not reported.
    s.closeReported = true;
  }
}

void OnReady(int fd, short revents) {
  SocketState* s = Find(fd);
  if (!s) return;
  switch (s->role) {
    case Role::Connecting:
      OnConnectReady(fd, *s);
      break;
    case Role::Listening:
      // No further FD_ACCEPT is posted until Accept re-arms it.
      s->acceptArmed = false;
      Notify(fd, *s, FD_ACCEPT, 0);
      break;
    case Role::Connected:
      OnConnectedReady(fd, *s, revents);
      break;
    default:
      break;
  }
  // Looked up again instead of reusing s, so an entry erased meanwhile is not touched.
  if ((s = Find(fd))) Rewatch(fd, *s);
}

// Errors that a desktop socket service reports through FD_CONNECT rather
// than from the connect call itself.
bool IsConnectOutcome(int error) {
  // These failures come back as would-block from Connect, and the error travels with FD_CONNECT.
  return error == ECONNREFUSED || error == ENETUNREACH || error == EHOSTUNREACH || error == ETIMEDOUT;
}

}  // namespace

int Startup(std::uint16_t requestedVersion, ServiceInfo* info) {
  if (info) {
    info->version = requestedVersion;
    info->highVersion = requestedVersion;
    info->description = "POSIX sockets";
    info->systemStatus = "Running";
    // sysconf returns -1 when there is no limit, which is reported as 0.
    const long openMax = sysconf(_SC_OPEN_MAX);
    info->maxSockets = openMax > 0 ? static_cast<unsigned>(openMax) : 0;
    info->maxUdpDatagram = 65507;
  }
  return 0;
}

void Cleanup() {}

int LastError() { return lastError; }

void SetLastError(int socketError) { lastError = socketError; }

int ErrnoToSocketError(int posixErrno) {
  // Several errno values fold onto one socket error: EPERM to WSAEACCES, ENFILE to WSAEMFILE,
  // EPIPE to WSAECONNRESET, ENOMEM to WSAENOBUFS.
  static const std::map<int, int> table = {
      {EINTR, WSAEINTR},
      {EBADF, WSAEBADF},
      {EACCES, WSAEACCES},
      {EPERM, WSAEACCES},
      {EFAULT, WSAEFAULT},
      {EINVAL, WSAEINVAL},
      {EMFILE, WSAEMFILE},
      {ENFILE, WSAEMFILE},
      {EAGAIN, WSAEWOULDBLOCK},
      {EINPROGRESS, WSAEINPROGRESS},
      {EALREADY, WSAEALREADY},
      {ENOTSOCK, WSAENOTSOCK},
      {EDESTADDRREQ, WSAEDESTADDRREQ},
      {EMSGSIZE, WSAEMSGSIZE},
      {EPROTOTYPE, WSAEPROTOTYPE},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
      {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
      {EOPNOTSUPP, WSAEOPNOTSUPP},
      {EPFNOSUPPORT, WSAEPFNOSUPPORT},
      {EAFNOSUPPORT, WSAEAFNOSUPPORT},
      {EADDRINUSE, WSAEADDRINUSE},
      {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
      {ENETDOWN, WSAENETDOWN},
      {ENETUNREACH, WSAENETUNREACH},
      {ENETRESET, WSAENETRESET},
      {ECONNABORTED, WSAECONNABORTED},
      {ECONNRESET, WSAECONNRESET},
      {EPIPE, WSAECONNRESET},
      {ENOBUFS, WSAENOBUFS},
      {ENOMEM, WSAENOBUFS},
      {EISCONN, WSAEISCONN},
      {ENOTCONN, WSAENOTCONN},
      {ESHUTDOWN, WSAESHUTDOWN},
      {ETOOMANYREFS, WSAETOOMANYREFS},
      {ETIMEDOUT, WSAETIMEDOUT},
      {ECONNREFUSED, WSAECONNREFUSED},
      {ELOOP, WSAELOOP},
      {ENAMETOOLONG, WSAENAMETOOLONG},
      {EHOSTDOWN, WSAEHOSTDOWN},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
  };
  // EWOULDBLOCK is handled apart because it may share EAGAIN's value; in both cases the result is
  // would-block.
  if (posixErrno == EWOULDBLOCK) return WSAEWOULDBLOCK;
  auto it = table.find(posixErrno);
  // Any errno not in the table becomes WSAEINVAL.
  return it == table.end() ? WSAEINVAL : it->second;
}

Socket CreateTcpSocket() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return FailFromErrno();
  // Replaces any entry left behind under a descriptor number the system has reused.
  States()[fd] = SocketState{};
  return fd;
}

int ShutdownSend(Socket s) { return shutdown(s, SHUT_WR) == 0 ? 0 : FailFromErrno(); }

int CloseSocket(Socket s) {
  if (SocketState* state = Find(s)) {
    // Unwatched before close so the loop never polls a number that may be handed out again.
    if (state->watched) posix::UnwatchDescriptor(s);
    States().erase(s);
  }
  return close(s) == 0 ? 0 : FailFromErrno();
}

int SetLingerReset(Socket s) {
  // Zero linger makes close send a reset and drop unsent data.
  const linger option{1, 0};
  return setsockopt(s, SOL_SOCKET, SO_LINGER, &option, sizeof option) == 0 ? 0 : FailFromErrno();
}

int SetReceiveBuffer(Socket s, int bytes) {
  return setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 0 : FailFromErrno();
}

int AsyncSelect(Socket s, TargetId target, std::uint32_t message, std::uint32_t events) {
  const int flags = fcntl(s, F_GETFL);
  if (flags < 0 || fcntl(s, F_SETFL, flags | O_NONBLOCK) < 0) return FailFromErrno();
  SocketState& state = States()[s];
  // Events of 0 clear the target, which also makes Connect report synchronously.
  state.target = events ? target : kNoTarget;
  state.message = message;
  state.events = events;
  // A repeated AsyncSelect re-arms both read and accept notifications.
  state.readArmed = true;
  state.acceptArmed = true;
  Rewatch(s, state);
  return 0;
}

int Connect(Socket s, const Ipv4Endpoint& to) {
  const sockaddr_in address = ToSockaddr(to);
  const int result = connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // errno is saved before Find and Rewatch can change it.
  const int error = result == 0 ? 0 : errno;
  SocketState* state = Find(s);
  const bool asynchronous = state && state->target != kNoTarget;
  if (!asynchronous) return result == 0 ? 0 : FailFromErrno();
  if (error == 0 || error == EINPROGRESS) {
    // Even a connection made at once is announced by FD_CONNECT.
    state->role = Role::Connecting;
    // Cleared so flags from an earlier connection on this socket do not silence the new one.
    state->endOfStream = false;
    state->closeReported = false;
    Rewatch(s, *state);
    // Immediate success still returns 0, while FD_CONNECT follows when POLLOUT fires.
    return error == 0 ? 0 : Fail(WSAEWOULDBLOCK);
  }
  // Other errors come back from the call at once, with no notification.
  if (!IsConnectOutcome(error)) return Fail(ErrnoToSocketError(error));
  // Finished before Rewatch, so no watch is left for a connection that already failed.
  state->role = Role::Finished;
  Rewatch(s, *state);
  Notify(s, *state, FD_CONNECT, ErrnoToSocketError(error));
  return Fail(WSAEWOULDBLOCK);
}

int Bind(Socket s, const Ipv4Endpoint& local) {
  const sockaddr_in address = ToSockaddr(local);
  return bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : FailFromErrno();
}

int Listen(Socket s, int backlog) {
  if (listen(s, backlog) != 0) return FailFromErrno();
  // Creates the entry if none exists.
  SocketState& state = States()[s];
  state.role = Role::Listening;
  Rewatch(s, state);
  return 0;
}

Socket Accept(Socket s, Ipv4Endpoint* peer) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // The accepted socket is made non-blocking and close-on-exec in the same call.
  const int fd = accept4(s, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
  const int error = errno;
  if (SocketState* listener = Find(s)) {
    // Re-armed whether or not the accept succeeded, so a would-block accept still lets FD_ACCEPT
    // be posted again.
    listener->acceptArmed = true;
    Rewatch(s, *listener);
  }
  if (fd < 0) return Fail(ErrnoToSocketError(error));
  // It starts with no target and nothing watched until AsyncSelect is called on it.
  SocketState accepted;
  accepted.role = Role::Connected;
  States()[fd] = accepted;
  if (peer) *peer = FromSockaddr(address);
  return fd;
}

int Send(Socket s, const void* data, int length) {
  // MSG_NOSIGNAL turns a broken connection into EPIPE, reported as WSAECONNRESET, instead of
  // SIGPIPE.
  const ssize_t n = send(s, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  return n < 0 ? FailFromErrno() : static_cast<int>(n);
}

bool WaitWritable(Socket s, int timeoutMs) {
  pollfd watched{static_cast<int>(s), POLLOUT, 0};
  int n;
  do {
    n = poll(&watched, 1, timeoutMs);
  } while (n < 0 && errno == EINTR);
  // An error or hang-up also ends the wait: the next send reports it.
  return n > 0;
}

int Recv(Socket s, void* buffer, int length, bool peek) {
  const ssize_t n = recv(s, buffer, static_cast<std::size_t>(length), peek ? MSG_PEEK : 0);
  const int error = errno;
  if (SocketState* state = Find(s)) {
    // Any receive re-arms FD_READ, even one that fails or only peeks.
    state->readArmed = true;
    // A zero return or a hard error ends the stream; would-block and EINTR do not.
    const bool streamEnded = n == 0 || (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR);
    if (streamEnded && state->role == Role::Connected) state->endOfStream = true;
    Rewatch(s, *state);
  }
  return n < 0 ? Fail(ErrnoToSocketError(error)) : static_cast<int>(n);
}

int GetLocalEndpoint(Socket s, Ipv4Endpoint* local) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) return FailFromErrno();
  if (local) *local = FromSockaddr(address);
  return 0;
}

bool ParseIpv4(const std::string& text, std::uint32_t* address) {
  in_addr parsed{};
  // inet_aton also accepts short forms, for example "10.1" as 10.0.0.1.
  if (inet_aton(text.c_str(), &parsed) == 0) return false;
  if (address) *address = ntohl(parsed.s_addr);
  return true;
}

std::string FormatIpv4(std::uint32_t address) {
  in_addr value{};
  value.s_addr = htonl(address);
  // Zeroed, so the result is empty if inet_ntop writes nothing.
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &value, text, sizeof text);
  return text;
}

}  // namespace plat::net
