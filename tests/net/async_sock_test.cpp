/*
 * Exercises TAsyncSock against a scripted FakeFtpServer that runs as a separate process. It covers
 * line reading, cancel and timeout, reply-code parsing, connecting and host lookup, peer and local
 * closes, listening and status reporting. Each test builds a server from a script and connects to
 * it with ConnectedTo. It then either drives the socket through blocking calls such as ReadLn and
 * Transaction, or pumps the message loop with PumpFor when the socket must react to events by
 * itself. Events are observed through lambdas assigned to the On... handlers, which count calls or
 * collect texts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "fake_server.h"
#include "net/async_sock.h"
#include "net/thread_timer.h"
#include "platform/exception.h"
#include "platform/messages.h"
#include "platform/sysutils.h"

namespace net {
namespace {

using net_test::FakeFtpServer;

// `prepare` runs before the connection is made: a server that closes at
// once may have its close handled while Connect waits.
std::unique_ptr<TAsyncSock> ConnectedTo(const FakeFtpServer& server,
                                        const std::function<void(TAsyncSock&)>& prepare = nullptr) {
  // Held by unique_ptr so a caller can end the component's life at a chosen point, as
  // DestroyingAConnectedComponentRaisesNoDisconnect does with an inner scope.
  auto sock = std::make_unique<TAsyncSock>(nullptr);
  sock->Host = "127.0.0.1";
  sock->Port = server.Port();
  if (prepare) prepare(*sock);
  sock->Connect();
  return sock;
}

// Waits in 20 ms steps and processes messages after each one, so socket events are handled without
// any blocking call. PumpFor(300) makes 15 rounds; a value that is not a multiple of 20 rounds up,
// so 30 gives 2 rounds.
void PumpFor(int milliseconds) {
  for (int waited = 0; waited < milliseconds; waited += 20) {
    plat::WaitForWork(20);
    plat::ProcessMessages();
  }
}

TEST(AsyncSockReadLn, TakesOneLineAndLeavesTheNextInTheSocket) {
  // The first write carries two lines at once, and the third line arrives in pieces with pauses
  // between them. ReadLn must therefore keep surplus bytes buffered and join the split pieces.
  FakeFtpServer server(R"(
      raw 220 Ready\r\n230 Next\r\n
      stall 0.3
      raw 331 Spl
      stall 0.2
      raw it\r\n
      )");
  auto sock = ConnectedTo(server);
  EXPECT_EQ(sock->ReadLn(), "220 Ready\r\n");
  // The second line is already buffered once the first ReadLn returns.
  EXPECT_TRUE(sock->DataAvailable());
  EXPECT_EQ(sock->ReadLn(), "230 Next\r\n");
  EXPECT_EQ(sock->ReadLn(), "331 Split\r\n");  // arrived in two pieces
}

TEST(AsyncSockReadLn, PeerClosingInTheMiddleOfALineGivesAnEmptyLine) {
  FakeFtpServer server(R"(
      raw 220 Rea
      close
      )");
  auto sock = ConnectedTo(server);
  // The partial "220 Rea" is dropped rather than returned when the peer closes.
  EXPECT_EQ(sock->ReadLn(), "");
}

TEST(AsyncSockReadLn, LineLongerThanTheBufferFails) {
  // 100000 bytes with no line end, then a long stall, so the failure can only come from the line's
  // length and not from a close.
  FakeFtpServer server(R"(
      flood 100000
      stall 5
      )");
  auto sock = ConnectedTo(server);
  try {
    sock->ReadLn();
    FAIL() << "no error";
  } catch (const ESockError& e) {
    EXPECT_NE(e.Message().find("Line too long"), std::string::npos) << e.Message();
  }
}

TEST(AsyncSockReadLn, CancelEndsAWaitWithoutTimeout) {
  FakeFtpServer server(R"(
      stall 20
      )");
  auto sock = ConnectedTo(server);
  // The timer fires after 200 ms while ReadLn is blocked against a 20 s stall, so ReadLn must keep
  // handling timer events as it waits, and only the cancel can end the wait.
  TThreadTimer canceller(nullptr);
  canceller.SetInterval(200);
  canceller.SetOnTimer([&](plat::TComponent*) { sock->Cancel(); });
  try {
    sock->ReadLn();
    FAIL() << "no error";
  } catch (const EAbortError& e) {
    EXPECT_EQ(e.Message(), "Socket readln aborted");
  }
  // The cancel flag is cleared once the abort is raised, so the next call is not aborted as well.
  EXPECT_FALSE(sock->CancelRequested());
}

TEST(AsyncSockReadLn, TimeoutEndsAStalledWait) {
  FakeFtpServer server(R"(
      stall 20
      )");
  auto sock = ConnectedTo(server);
  // TimeOut is in milliseconds: 200 ms against the server's 20 s stall.
  sock->TimeOut = 200;
  EXPECT_THROW(sock->ReadLn(), EAbortError);
  // TimeoutExpired tells a timeout apart from a cancel, although both raise EAbortError.
  EXPECT_TRUE(sock->TimeoutExpired());
  EXPECT_FALSE(sock->CancelRequested());
}

TEST(AsyncSockTransaction, ReplyCodeFromTheLeadingDigits) {
  FakeFtpServer server(R"(
      expect A
      send 331 Password required
      expect B
      send abc
      expect C
      send 220-Welcome
      expect D
      send 99999 too big
      )");
  auto sock = ConnectedTo(server);
  // "331 Password required" gives 331, "abc" has no leading digits and gives 0, and "220-Welcome"
  // takes the digits before the hyphen, giving 220.
  const std::pair<const char*, std::int16_t> cases[] = {{"A", 331}, {"B", 0}, {"C", 220}};
  for (const auto& [command, code] : cases) {
    sock->Transaction(command);
    EXPECT_EQ(sock->ReplyCode(), code) << command;
  }
  EXPECT_EQ(sock->LastReplyLine(), "220-Welcome\r\n");
  // 99999 does not fit std::int16_t, whose maximum is 32767, so parsing the code raises
  // ERangeError.
  EXPECT_THROW(sock->Transaction("D"), plat::ERangeError);
  // Closing lets the server end, which Commands waits for; D appears in the log because it was
  // sent before the reply failed to parse.
  sock->Disconnect();
  EXPECT_EQ(server.Commands(), (std::vector<std::string>{"A", "B", "C", "D"}));
}

TEST(AsyncSockConnect, DottedAddressNeedsNoLookupAndANameIsResolvedOnce) {
  // Each host gets its own server; OnHostResolved is expected only for the name that needs a
  // lookup.
  for (const char* host : {"127.0.0.1", "localhost"}) {
    FakeFtpServer server(R"(
        send 220 Hi
        )");
    TAsyncSock sock(nullptr);
    sock.Host = host;
    sock.Port = server.Port();
    int resolved = 0;
    sock.OnHostResolved = [&](plat::TComponent*) { ++resolved; };
    sock.Connect();
    EXPECT_TRUE(sock.IsConnected());
    EXPECT_EQ(resolved, std::string(host) == "localhost" ? 1 : 0) << host;
    // The local address in PORT-command form, with commas in place of dots.
    EXPECT_EQ(sock.LocalAddressForPort(), "127,0,0,1");
  }
}

TEST(AsyncSockConnect, RefusedConnectionRaisesConnectionFailed) {
  TAsyncSock sock(nullptr);
  sock.Host = "127.0.0.1";
  // A free port with nothing listening on it, so the connection is refused.
  sock.Port = net_test::FreeLoopbackPort();
  int failed = 0;
  sock.OnConnectionFailed = [&](plat::TComponent*) { ++failed; };
  try {
    sock.Connect();
    FAIL() << "no error";
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Connection Failed");
  }
  EXPECT_EQ(failed, 1);
}

TEST(AsyncSockConnect, UnresolvableHostAndOneChanceToRepairIt) {
  FakeFtpServer server(R"(
      send 220 Hi
      )");
  TAsyncSock sock(nullptr);
  sock.Host = "no-such-host.invalid";
  sock.Port = server.Port();
  try {
    sock.Connect();
    FAIL() << "no error";
  } catch (const ESockError& e) {
    EXPECT_EQ(e.Message(), "Null Remote Address");
  }
  // Once OnInvalidHost is set, it is asked once per Connect. Setting handled without changing Host
  // still ends in ESockError.
  int asked = 0;
  sock.OnInvalidHost = [&](plat::TComponent*, bool& handled) {
    ++asked;
    handled = true;
  };
  EXPECT_THROW(sock.Connect(), ESockError);  // handled but not repaired
  EXPECT_EQ(asked, 1);
  // This handler repairs Host, and the same Connect call then succeeds with it.
  sock.OnInvalidHost = [&](plat::TComponent*, bool& handled) {
    sock.Host = "127.0.0.1";
    handled = true;
  };
  sock.Connect();
  EXPECT_TRUE(sock.IsConnected());
}

TEST(AsyncSockClose, PeerCloseWithNothingPendingClosesAndReplacesTheSocket) {
  FakeFtpServer server(R"(
      close
      )");
  int disconnected = 0;
  auto sock = ConnectedTo(server, [&](TAsyncSock& s) { s.OnDisconnect = [&](plat::TComponent*) { ++disconnected; }; });
  // Pumps at most 100 rounds of 20 ms, about 2 s, and stops as soon as the close has been handled.
  for (int i = 0; i < 100 && sock->IsConnected(); ++i) PumpFor(20);
  EXPECT_FALSE(sock->IsConnected());
  EXPECT_EQ(disconnected, 1);
  // After a peer close the component holds a new, valid socket handle rather than an invalid one.
  EXPECT_NE(sock->SocketHandle(), plat::net::kInvalidSocket);
}

TEST(AsyncSockClose, PeerCloseWithDataPendingKeepsTheComponentConnected) {
  FakeFtpServer server(R"(
      send 221 Bye
      close
      )");
  auto sock = ConnectedTo(server);
  // The close arrives while "221 Bye" is still unread, so the component stays connected until the
  // data has been read.
  PumpFor(300);
  EXPECT_TRUE(sock->IsConnected());
  EXPECT_EQ(sock->ReadLn(), "221 Bye\r\n");
  // Once the last buffered line is read, the closed peer yields an empty line.
  EXPECT_EQ(sock->ReadLn(), "");
  int disconnected = 0;
  sock->OnDisconnect = [&](plat::TComponent*) { ++disconnected; };
  sock->Disconnect();
  sock->Disconnect();  // each close of a socket is announced, connected or not
  EXPECT_EQ(disconnected, 2);
  EXPECT_FALSE(sock->IsConnected());
}

TEST(AsyncSockClose, DestroyingAConnectedComponentRaisesNoDisconnect) {
  FakeFtpServer server(R"(
      stall 1
      )");
  int disconnected = 0;
  {
    auto sock = ConnectedTo(server);
    sock->OnDisconnect = [&](plat::TComponent*) { ++disconnected; };
  }
  // Leaving the scope destroys the connected component without any OnDisconnect call.
  EXPECT_EQ(disconnected, 0);
}

TEST(AsyncSockListen, LocalPortInPortCommandForm) {
  TAsyncSock sock(nullptr);
  sock.Port = net_test::FreeLoopbackPort();
  sock.Listen(true);
  // The high and low bytes of the port, each preceded by a comma: port 5001 gives ",19,137", since
  // 19 × 256 = 4864 and 5001 − 4864 = 137.
  EXPECT_EQ(sock.LocalPortForPort(), plat::Format(",%d,%d", sock.Port / 256, sock.Port % 256));
}

TEST(AsyncSockStatus, LevelsSelectTheTexts) {
  FakeFtpServer server(R"(
      expect HELLO
      send 200 Hi
      )");
  auto sock = ConnectedTo(server);
  std::vector<std::string> texts;
  sock->OnStatus = [&](plat::TComponent*, const std::string& text) { texts.push_back(text); };
  // At level 1 only the server's reply is reported, not the command that was sent.
  sock->ReportLevel = 1;
  sock->Transaction("HELLO");
  EXPECT_EQ(texts, std::vector<std::string>{"200 Hi\r\n"});
  texts.clear();
  // Level 8 adds the internal steps of a close.
  sock->ReportLevel = 8;
  sock->Disconnect();
  EXPECT_EQ(texts, (std::vector<std::string>{"Disconnecting", "Request Close Socket"}));
  sock->ReportLevel = 0;
  texts.clear();
  // At level 0 nothing is reported, not even for a cancel.
  sock->Cancel();
  EXPECT_TRUE(texts.empty());
}

}  // namespace
}  // namespace net
