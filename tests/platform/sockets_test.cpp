#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/sockets.h"

namespace plat::net {
namespace {

constexpr std::uint32_t kSocketMessage = WM_USER + 101;
constexpr std::uint32_t kLookupMessage = WM_USER + 102;
constexpr std::uint32_t kAllEvents = FD_READ | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A hidden target that records every notification it gets.
class Recorder {
 public:
  Recorder() : target_(CreateTarget([this](const Message& m) { seen.push_back(m); })) {}
  ~Recorder() { DestroyTarget(target_); }
  TargetId Target() const { return target_; }

  // Pumps until a message with `event` (for sockets) arrives; bounded so a
  // broken implementation fails instead of hanging.
  const Message* WaitFor(std::uint32_t number, std::uint32_t event) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      for (const Message& m : seen)
        if (m.number == number && (number != kSocketMessage || SelectEvent(m.lParam) == event)) return &m;
      if (std::chrono::steady_clock::now() > end) return nullptr;
      WaitForWork(100);
      ProcessMessages();
    }
  }
  int Count(std::uint32_t event) const {
    int n = 0;
    for (const Message& m : seen) n += m.number == kSocketMessage && SelectEvent(m.lParam) == event;
    return n;
  }

  std::vector<Message> seen;

 private:
  TargetId target_;
};

// A plain blocking listener on loopback, the peer of the sockets under test.
class RawListener {
 public:
  RawListener() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd_, 4);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~RawListener() { Close(); }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int AcceptOne() { return accept(fd_, nullptr, nullptr); }
  std::uint16_t Port() const { return port_; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

Ipv4Endpoint Loopback(std::uint16_t port) { return {0x7F000001, port}; }

Socket ConnectedSocket(Recorder& recorder, RawListener& listener) {
  const Socket s = CreateTcpSocket();
  EXPECT_EQ(AsyncSelect(s, recorder.Target(), kSocketMessage, kAllEvents), 0);
  // A receive before the connection (discarding stale input) must not stop
  // the notifications of the connection that follows.
  char scratch[4];
  EXPECT_EQ(Recv(s, scratch, sizeof scratch), -1);
  EXPECT_EQ(LastError(), WSAENOTCONN);
  if (Connect(s, Loopback(listener.Port())) != 0) {
    EXPECT_EQ(LastError(), WSAEWOULDBLOCK);
  }
  const Message* connected = recorder.WaitFor(kSocketMessage, FD_CONNECT);
  EXPECT_NE(connected, nullptr);
  if (connected) {
    EXPECT_EQ(SelectError(connected->lParam), 0u);
    EXPECT_EQ(static_cast<Socket>(connected->wParam), s);
  }
  return s;
}

TEST(Sockets, ConnectReadAndCloseArePostedOnceEach) {
  Recorder recorder;
  RawListener listener;
  const Socket s = ConnectedSocket(recorder, listener);
  const int peer = listener.AcceptOne();
  ASSERT_GE(peer, 0);

  ASSERT_EQ(send(peer, "hello", 5, 0), 5);
  ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_READ), nullptr);
  // Not re-posted until the data is read: pumping again adds nothing.
  WaitForWork(50);
  ProcessMessages();
  EXPECT_EQ(recorder.Count(FD_READ), 1);

  // A partial receive with data left re-arms FD_READ.
  char buffer[16] = {};
  ASSERT_EQ(Recv(s, buffer, 2), 2);
  WaitForWork(1000);
  ProcessMessages();
  EXPECT_EQ(recorder.Count(FD_READ), 2);
  ASSERT_EQ(Recv(s, buffer, sizeof buffer, /*peek=*/true), 3);
  ASSERT_EQ(Recv(s, buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "llo");

  close(peer);
  ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_CLOSE), nullptr);
  EXPECT_EQ(Recv(s, buffer, sizeof buffer), 0);

  // Nothing left to report: the closed connection must not wake the loop.
  const double cpuBefore = ProcessCpuSeconds();
  for (int i = 0; i < 5; ++i) {
    WaitForWork(60);
    ProcessMessages();
  }
  EXPECT_LT(ProcessCpuSeconds() - cpuBefore, 0.1);
  EXPECT_EQ(recorder.Count(FD_CLOSE), 1);
  EXPECT_EQ(CloseSocket(s), 0);
}

TEST(Sockets, ClosePostedWhileDataIsStillUnread) {
  Recorder recorder;
  RawListener listener;
  const Socket s = ConnectedSocket(recorder, listener);
  const int peer = listener.AcceptOne();
  ASSERT_EQ(send(peer, "220 Ready\r\n", 11, 0), 11);
  close(peer);
  ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_CLOSE), nullptr);
  char buffer[32];
  EXPECT_EQ(Recv(s, buffer, sizeof buffer), 11);
  EXPECT_EQ(Recv(s, buffer, sizeof buffer), 0);
  CloseSocket(s);
}

TEST(Sockets, RefusedConnectIsReportedThroughConnectNotification) {
  Recorder recorder;
  RawListener listener;
  const std::uint16_t port = listener.Port();
  listener.Close();
  const Socket s = CreateTcpSocket();
  ASSERT_EQ(AsyncSelect(s, recorder.Target(), kSocketMessage, kAllEvents), 0);
  EXPECT_EQ(Connect(s, Loopback(port)), -1);
  EXPECT_EQ(LastError(), WSAEWOULDBLOCK);
  const Message* connected = recorder.WaitFor(kSocketMessage, FD_CONNECT);
  ASSERT_NE(connected, nullptr);
  EXPECT_EQ(SelectError(connected->lParam), static_cast<std::uint32_t>(WSAECONNREFUSED));
  CloseSocket(s);
}

TEST(Sockets, ListenerPostsAcceptAgainAfterEachAccept) {
  Recorder recorder;
  const Socket listener = CreateTcpSocket();
  ASSERT_EQ(Bind(listener, Loopback(0)), 0);
  ASSERT_EQ(AsyncSelect(listener, recorder.Target(), kLookupMessage, FD_ACCEPT), 0);
  ASSERT_EQ(Listen(listener, 1), 0);
  Ipv4Endpoint local;
  ASSERT_EQ(GetLocalEndpoint(listener, &local), 0);
  EXPECT_NE(local.port, 0);

  for (int round = 1; round <= 2; ++round) {
    const int client = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(local.port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (static_cast<int>(recorder.seen.size()) < round && std::chrono::steady_clock::now() < end) {
      WaitForWork(100);
      ProcessMessages();
    }
    ASSERT_EQ(static_cast<int>(recorder.seen.size()), round);
    EXPECT_EQ(SelectEvent(recorder.seen.back().lParam), FD_ACCEPT);
    Ipv4Endpoint peer;
    const Socket accepted = Accept(listener, &peer);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peer.address, 0x7F000001u);
    CloseSocket(accepted);
    close(client);
  }
  CloseSocket(listener);
}

TEST(Sockets, HostLookupPostsItsCompletion) {
  Recorder recorder;
  const LookupHandle handle = AsyncGetHostByName(recorder.Target(), kLookupMessage, "localhost");
  ASSERT_NE(handle, 0u);
  const Message* done = recorder.WaitFor(kLookupMessage, 0);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(done->wParam, handle);
  EXPECT_EQ(SelectError(done->lParam), 0u);
  std::uint32_t address = 0;
  EXPECT_TRUE(TakeLookupResult(handle, &address));
  EXPECT_EQ(address, 0x7F000001u);
  EXPECT_FALSE(TakeLookupResult(handle, &address));  // taken once

  recorder.seen.clear();
  const LookupHandle missing = AsyncGetHostByName(recorder.Target(), kLookupMessage, "no-such-host.invalid");
  done = recorder.WaitFor(kLookupMessage, 0);
  ASSERT_NE(done, nullptr);
  EXPECT_EQ(SelectError(done->lParam), static_cast<std::uint32_t>(WSAHOST_NOT_FOUND));
  EXPECT_FALSE(TakeLookupResult(missing, &address));
}

TEST(Sockets, CancelledLookupPostsNothing) {
  Recorder recorder;
  const LookupHandle handle = AsyncGetHostByName(recorder.Target(), kLookupMessage, "localhost");
  CancelLookup(handle);
  for (int i = 0; i < 5; ++i) {
    WaitForWork(40);
    ProcessMessages();
  }
  EXPECT_TRUE(recorder.seen.empty());
}

TEST(Sockets, ErrnoNumbersMapToSocketErrorNumbers) {
  const std::pair<int, int> cases[] = {
      {EAGAIN, WSAEWOULDBLOCK},      {EWOULDBLOCK, WSAEWOULDBLOCK}, {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},   {ENOTCONN, WSAENOTCONN},       {ETIMEDOUT, WSAETIMEDOUT},
      {EADDRINUSE, WSAEADDRINUSE},   {EHOSTUNREACH, WSAEHOSTUNREACH}, {EINPROGRESS, WSAEINPROGRESS},
      {EBADF, WSAEBADF},             {EMFILE, WSAEMFILE},           {ENETUNREACH, WSAENETUNREACH},
  };
  for (const auto& [posix, expected] : cases) EXPECT_EQ(ErrnoToSocketError(posix), expected) << posix;
}

TEST(Sockets, DottedAddressesParseAndFormat) {
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4("192.168.0.5", &address));
  EXPECT_EQ(address, 0xC0A80005u);
  EXPECT_EQ(FormatIpv4(address), "192.168.0.5");
  EXPECT_FALSE(ParseIpv4("ftp.example.com", &address));
  EXPECT_FALSE(ParseIpv4("", &address));
}

}  // namespace
}  // namespace plat::net
