#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "loop_test_support.h"
#include "platform/messages.h"
#include "platform/sockets.h"
#include "raw_socket.h"
#include "support/on_platform.h"

namespace plat::net {
namespace {

using testing_support::PerPlatform;
using testing_support::ProcessCpuSeconds;
using testing_support::PumpUntil;
using testing_support::RawSocket;

constexpr std::uint32_t kSocketMessage = WM_USER + 101;
constexpr std::uint32_t kLookupMessage = WM_USER + 102;
constexpr std::uint32_t kAllEvents = FD_READ | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

// The socket service is started around each test, as the socket component
// does around its life.
class Sockets : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(Startup(0x0101, &info_), 0); }
  void TearDown() override { Cleanup(); }

  ServiceInfo info_;
};

// A hidden target that records every notification it gets.
class Recorder {
 public:
  Recorder() : target_(CreateTarget([this](const Message& m) { seen.push_back(m); })) {}
  ~Recorder() { DestroyTarget(target_); }
  TargetId Target() const { return target_; }

  // Pumps until a message with `event` (for sockets) arrives.
  const Message* WaitFor(std::uint32_t number, std::uint32_t event) {
    const Message* found = nullptr;
    PumpUntil([&] {
      for (const Message& m : seen) {
        if (m.number == number && (number != kSocketMessage || SelectEvent(m.lParam) == event)) {
          found = &m;
          return true;
        }
      }
      return false;
    });
    return found;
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

Ipv4Endpoint Loopback(std::uint16_t port) { return {0x7F000001, port}; }

Socket ConnectedSocket(Recorder& recorder, const RawSocket& listener) {
  const Socket s = CreateTcpSocket();
  EXPECT_EQ(AsyncSelect(s, recorder.Target(), kSocketMessage, kAllEvents), 0);
  // A receive before the connection (discarding stale input) must not stop
  // the notifications of the connection that follows.
  char scratch[4];
  EXPECT_EQ(Recv(s, scratch, sizeof scratch), -1);
  EXPECT_EQ(LastError(), WSAENOTCONN);
  if (Connect(s, Loopback(listener.LocalPort())) != 0) {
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

TEST_F(Sockets, StartupDescribesTheService) {
  EXPECT_EQ(info_.version, 0x0101);
  EXPECT_FALSE(info_.description.empty());
}

TEST_F(Sockets, ConnectReadAndCloseArePostedOnceEach) {
  Recorder recorder;
  RawSocket listener = RawSocket::Listener();
  const Socket s = ConnectedSocket(recorder, listener);
  RawSocket peer = listener.Accept();
  ASSERT_TRUE(peer.Valid());

  ASSERT_EQ(peer.Send("hello"), 5);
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

  peer.Close();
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

// WinSock holds a graceful close back until everything received has been
// read; the POSIX side reports it at once, and the reading meets the end of
// the stream itself.
TEST_F(Sockets, CloseWhileDataIsStillUnread) {
  const bool closeReportedBeforeReading = PerPlatform<bool>{true, false}.Here();
  Recorder recorder;
  RawSocket listener = RawSocket::Listener();
  const Socket s = ConnectedSocket(recorder, listener);
  RawSocket peer = listener.Accept();
  ASSERT_EQ(peer.Send("220 Ready\r\n"), 11);
  peer.Close();
  if (closeReportedBeforeReading) {
    ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_CLOSE), nullptr);
  } else {
    ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_READ), nullptr);
    WaitForWork(50);
    ProcessMessages();
    EXPECT_EQ(recorder.Count(FD_CLOSE), 0);
  }
  char buffer[32];
  EXPECT_EQ(Recv(s, buffer, sizeof buffer), 11);
  EXPECT_EQ(Recv(s, buffer, sizeof buffer), 0);
  EXPECT_NE(recorder.WaitFor(kSocketMessage, FD_CLOSE), nullptr);
  CloseSocket(s);
}

TEST_F(Sockets, RefusedConnectIsReportedThroughConnectNotification) {
  Recorder recorder;
  RawSocket listener = RawSocket::Listener();
  const std::uint16_t port = listener.LocalPort();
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

// After a graceful close the peer's next send would still go out; after a
// reset it fails. (The error in the close notification would tell as well,
// but Wine reports a reset there as a graceful close.)
TEST_F(Sockets, ClosingAfterLingerResetResetsThePeer) {
  Recorder recorder;
  const Socket listener = CreateTcpSocket();
  ASSERT_EQ(Bind(listener, Loopback(0)), 0);
  ASSERT_EQ(Listen(listener, 1), 0);
  Ipv4Endpoint local;
  ASSERT_EQ(GetLocalEndpoint(listener, &local), 0);
  const Socket closer = CreateTcpSocket();
  ASSERT_EQ(Connect(closer, Loopback(local.port)), 0);
  const Socket peer = Accept(listener, nullptr);
  ASSERT_EQ(AsyncSelect(peer, recorder.Target(), kSocketMessage, kAllEvents), 0);

  ASSERT_EQ(SetLingerReset(closer), 0);
  ASSERT_EQ(CloseSocket(closer), 0);
  ASSERT_NE(recorder.WaitFor(kSocketMessage, FD_CLOSE), nullptr);
  EXPECT_EQ(Send(peer, "x", 1), -1);
  EXPECT_EQ(LastError(), WSAECONNRESET);
  CloseSocket(peer);
  CloseSocket(listener);
}

TEST_F(Sockets, BindingAPortInUseGivesAddressInUse) {
  RawSocket listener = RawSocket::Listener();
  const Socket s = CreateTcpSocket();
  EXPECT_EQ(Bind(s, Loopback(listener.LocalPort())), -1);
  EXPECT_EQ(LastError(), WSAEADDRINUSE);
  CloseSocket(s);
}

TEST_F(Sockets, ListenerPostsAcceptAgainAfterEachAccept) {
  Recorder recorder;
  const Socket listener = CreateTcpSocket();
  ASSERT_EQ(Bind(listener, Loopback(0)), 0);
  ASSERT_EQ(AsyncSelect(listener, recorder.Target(), kLookupMessage, FD_ACCEPT), 0);
  ASSERT_EQ(Listen(listener, 1), 0);
  Ipv4Endpoint local;
  ASSERT_EQ(GetLocalEndpoint(listener, &local), 0);
  EXPECT_NE(local.port, 0);

  for (int round = 1; round <= 2; ++round) {
    RawSocket client = RawSocket::ConnectedTo(local.port);
    ASSERT_TRUE(client.Valid());
    PumpUntil([&] { return static_cast<int>(recorder.seen.size()) >= round; });
    ASSERT_EQ(static_cast<int>(recorder.seen.size()), round);
    EXPECT_EQ(SelectEvent(recorder.seen.back().lParam), FD_ACCEPT);
    Ipv4Endpoint peer;
    const Socket accepted = Accept(listener, &peer);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(peer.address, 0x7F000001u);
    CloseSocket(accepted);
  }
  CloseSocket(listener);
}

TEST_F(Sockets, HostLookupPostsItsCompletion) {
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

// Runs `action` while the answer of the one lookup under way is queued for
// its target and not yet handled; nothing else may be queued or come. On
// POSIX the lookup's thread posts the answer itself, so the wait ends with it
// in the queue. On Windows WinSock reports to the platform's relay target,
// which posts the answer when it handles the report: a message posted behind
// the report is handled after the relay and before the answer.
void WhileAnswerQueued(const std::function<void()>& action) {
  WaitForWork(10000);
  if (!testing_support::kOnWindows) {
    action();
    return;
  }
  bool done = false;
  const TargetId behindTheReport = CreateTarget([&](const Message&) {
    action();
    done = true;
  });
  PostMessage(behindTheReport, WM_USER + 103);
  PumpUntil([&] { return done; });
  DestroyTarget(behindTheReport);
}

// Cancelled while running, or once its answer has come in but before it was
// handled: either way nothing reaches the target.
TEST_F(Sockets, CancelledLookupPostsNothing) {
  for (const bool answered : {false, true}) {
    Recorder recorder;
    ProcessMessages();  // leaves the lookup's report the only work to come
    const LookupHandle handle = AsyncGetHostByName(recorder.Target(), kLookupMessage, "localhost");
    if (answered)
      WhileAnswerQueued([&] { CancelLookup(handle); });
    else
      CancelLookup(handle);
    for (int i = 0; i < 5; ++i) {
      WaitForWork(40);
      ProcessMessages();
    }
    EXPECT_TRUE(recorder.seen.empty()) << (answered ? "cancelled with its answer queued" : "cancelled while running");
  }
}

TEST_F(Sockets, ErrnoNumbersMapToSocketErrorNumbers) {
  SKIP_ON_WINDOWS("WinSock reports its own error numbers; there is no errno to turn");
  const std::pair<int, int> cases[] = {
      {EAGAIN, WSAEWOULDBLOCK},      {EWOULDBLOCK, WSAEWOULDBLOCK}, {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},   {ENOTCONN, WSAENOTCONN},       {ETIMEDOUT, WSAETIMEDOUT},
      {EADDRINUSE, WSAEADDRINUSE},   {EHOSTUNREACH, WSAEHOSTUNREACH}, {EINPROGRESS, WSAEINPROGRESS},
      {EBADF, WSAEBADF},             {EMFILE, WSAEMFILE},           {ENETUNREACH, WSAENETUNREACH},
  };
  for (const auto& [posix, expected] : cases) EXPECT_EQ(ErrnoToSocketError(posix), expected) << posix;
}

TEST_F(Sockets, DottedAddressesParseAndFormat) {
  std::uint32_t address = 0;
  EXPECT_TRUE(ParseIpv4("192.168.0.5", &address));
  EXPECT_EQ(address, 0xC0A80005u);
  EXPECT_EQ(FormatIpv4(address), "192.168.0.5");
  EXPECT_FALSE(ParseIpv4("ftp.example.com", &address));
  EXPECT_FALSE(ParseIpv4("", &address));
}

}  // namespace
}  // namespace plat::net
