/*
 * Drives TFTPClient's login and logout against a FakeFtpServer that follows a script of send,
 * expect, close, stall, flood, lines and next steps. Each test points a Client at the fake
 * server's port, calls Connect and Disconnect, and then compares three things with what the server
 * logged as received commands: the texts the client reported, the number of OnConnectionFailed
 * events and the failure message. FailureOf runs a lambda and returns a text, which is compared
 * with the expected message of the named exception type.
 */
#include <gtest/gtest.h>

#include <memory>

#include "failure_of.h"
#include "fake_server.h"
#include "net/ftp_client.h"

namespace net {
namespace {

using net_test::FailureOf;
using net_test::FakeFtpServer;
using Lines = std::vector<std::string>;

// Pairs a TFTPClient aimed at loopback with fixed credentials with the status texts and
// connection-failure count its events record. The handlers capture this, so a Client must stay
// where it was built, because a moved copy would leave them writing into the old object.
struct Client {
  explicit Client(std::uint16_t port) : ftp(std::make_unique<TFTPClient>(nullptr)) {
    ftp->Host = "127.0.0.1";
    ftp->Port = port;
    ftp->UserID = "user";
    ftp->Password = "secret";
    // At this level the status list holds each server reply with its CRLF and each sent command,
    // as StatusTextsOfLoginAndLogout checks.
    ftp->ReportLevel = 1;
    ftp->OnStatus = [this](plat::TComponent*, const std::string& text) { status.push_back(text); };
    ftp->OnConnectionFailed = [this](plat::TComponent*) { ++connectionFailed; };
  }
  std::unique_ptr<TFTPClient> ftp;
  Lines status;
  int connectionFailed = 0;
};


// The second Connect and the second Disconnect add neither commands nor status lines, so both
// lists show exactly one login and one QUIT.
TEST(FtpLogin, StatusTextsOfLoginAndLogout) {
  FakeFtpServer server(R"(
      send 220 Fake FTP
      expect USER
      send 331 Password required
      expect PASS
      send 230 Logged in
      expect QUIT
      send 221 Bye
      )");
  Client c(server.Port());
  c.ftp->Connect();
  EXPECT_TRUE(c.ftp->IsConnected());
  c.ftp->Connect();  // already logged in: nothing is sent
  c.ftp->Disconnect();
  EXPECT_FALSE(c.ftp->IsConnected());
  c.ftp->Disconnect();  // not connected: nothing is sent
  // Replies keep their CRLF and commands have none, and the status line for PASS stops after the
  // space, so the password never reaches OnStatus.
  EXPECT_EQ(c.status, (Lines{"220 Fake FTP\r\n", "USER user", "331 Password required\r\n", "PASS ",
                             "230 Logged in\r\n", "QUIT", "221 Bye\r\n"}));
  // The server still received the real password, so only the report is masked.
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "PASS secret", "QUIT"}));
}

// The server accepts USER at once, so the client skips PASS but still fires OnConnect exactly
// once.
TEST(FtpLogin, UserAcceptedAtOnceSendsNoPassword) {
  FakeFtpServer server(std::string(net_test::kQuickLogin) + net_test::kQuit);
  Client c(server.Port());
  int loggedIn = 0;
  c.ftp->OnConnect = [&](plat::TComponent*) { ++loggedIn; };
  c.ftp->Connect();
  c.ftp->Disconnect();
  EXPECT_EQ(loggedIn, 1);
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "QUIT"}));
}

// On a 530 after PASS the client sends QUIT and reports Disconnected before the FTPException
// reaches the caller, and it counts one connection failure.
TEST(FtpLogin, RejectedPasswordQuitsBeforeReporting) {
  FakeFtpServer server(R"(
      send 220 Fake FTP
      expect USER
      send 331 Password required
      expect PASS
      send 530 Login incorrect.
      expect QUIT
      send 221 Bye
      )");
  Client c(server.Port());
  EXPECT_EQ(FailureOf<FTPException>([&] { c.ftp->Connect(); }), "530 Login incorrect.\r\n");
  EXPECT_EQ(c.connectionFailed, 1);
  EXPECT_FALSE(c.ftp->IsConnected());
  EXPECT_EQ(c.status.back(), "Disconnected");
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "PASS secret", "QUIT"}));
}

// Each script ends the login another way: a refusing greeting, a line with no reply code, a closed
// socket, or a reply too large to hold. The last two cases show that QUIT's own fate never
// replaces the login's message.
TEST(FtpLogin, RefusingGreetingsAndBrokenServersFailClearly) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;
  };
  // The multi-line case sends 100 lines of 60000 bytes each. Every line stays under the 65536-byte
  // line limit, yet the message is "Reply too long", so a bound on the whole reply stops it.
  const Case cases[] = {
      {"421 then close", R"(
          send 421 Too many users
          close
          )", "421 Too many users\r\n"},
      {"garbage greeting", R"(
          send hello there
          expect QUIT
          send 221 Bye
          )", "hello there\r\n"},
      {"garbage reply to USER", R"(
          send 220 Hi
          expect USER
          send ok!
          expect QUIT
          send 221 Bye
          )", "ok!\r\n"},
      {"closed after USER", R"(
          send 220 Hi
          expect USER
          close
          )", kConnectionClosedText},
      {"closed before greeting", R"(
          close
          )", kConnectionClosedText},
      {"endless line", R"(
          flood 100000
          close
          )", "Line too long (more than 65536 bytes without a line end)"},
      {"endless multi-line greeting", R"(
          send 220-Hi
          lines 100 60000
          close
          )", "Reply too long"},
      // The login's failure is what the caller hears, whatever QUIT meets.
      {"rejected password, QUIT refused", R"(
          send 220 Hi
          expect USER
          send 331 Password required
          expect PASS
          send 530 Login incorrect.
          expect QUIT
          send 500 Not now
          )", "530 Login incorrect.\r\n"},
      {"rejected password, QUIT unanswered", R"(
          send 220 Hi
          expect USER
          send 331 Password required
          expect PASS
          send 530 Login incorrect.
          expect QUIT
          close
          )", "530 Login incorrect.\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFtpServer server(test.script);
    Client c(server.Port());
    // Catching plat::Exception lets reply failures, closed connections and size limits share one
    // check.
    EXPECT_EQ(FailureOf<plat::Exception>([&] { c.ftp->Connect(); }), test.message);
    EXPECT_FALSE(c.ftp->IsConnected());
  }
}

// None of these middle lines ends the greeting: one led by a blank, plain text, another code, or a
// repeated "220-". Only "220 Ready" or a bare "220" does. USER goes out only after the whole
// greeting is read, so the logged commands match.
TEST(FtpLogin, MultiLineGreetingsAreReadWhole) {
  const char* greetings[] = {
      R"(
          send 220-Welcome
          send  second line led by a blank
          send 220 Ready
          )",
      R"(
          send 220-Welcome
          send plain text in the middle
          send 230 another code is text too
          send 220 Ready
          )",
      R"(
          send 220-Welcome
          send 220-still going
          send 220
          )",
  };
  for (const char* greeting : greetings) {
    SCOPED_TRACE(greeting);
    FakeFtpServer server(std::string(greeting) +
                         R"(
                             expect USER
                             send 331 Password required
                             expect PASS
                             send 230 Logged in
                             )" +
                         net_test::kQuit);
    Client c(server.Port());
    c.ftp->Connect();
    c.ftp->Disconnect();
    EXPECT_EQ(server.Commands(), (Lines{"USER user", "PASS secret", "QUIT"}));
  }
}

// An argument holding CR, LF or NUL is refused before it is sent. In the first case USER goes out
// and PASS is refused; in the second case USER itself is refused, so QUIT is the only command.
TEST(FtpLogin, ArgumentsThatWouldBreakTheCommandLineAreRefused) {
  struct Case {
    const char* name;
    std::string user;
    std::string password;
    const char* script;
    Lines commands;
  };
  const Case cases[] = {
      {"line break in the password", "user", "secret\r\nDELE x",
       R"(
           send 220 Hi
           expect USER
           send 331 Password required
           )", {"USER user", "QUIT"}},
      {"NUL in the user", std::string("us\0er", 5), "secret", R"(
          send 220 Hi
          )", {"QUIT"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // Each script ends with kQuit because the client still sends QUIT after refusing the argument.
    FakeFtpServer server(test.script + std::string(net_test::kQuit));
    Client c(server.Port());
    c.ftp->UserID = test.user;
    c.ftp->Password = test.password;
    c.ftp->TimeOut = 5000;  // a command sent without its line end would stall both sides
    EXPECT_EQ(FailureOf<plat::Exception>([&] { c.ftp->Connect(); }), "Line break or NUL in an FTP command argument");
    EXPECT_EQ(server.Commands(), test.commands);
  }
}

// FTUser sends the real host after the user name, joined by '@'. FtOpen sends OPEN with the host
// before logging in. FtSite with FWAuthenticate first logs in to the firewall with the FW
// credentials, then sends SITE with the host, then USER; that last USER gets 230, so no second
// PASS follows.
TEST(FtpLogin, ProxyKindsTellTheProxyTheRealServer) {
  struct Case {
    TFirewallType type;
    bool firewallLogin;
    const char* script;
    Lines commands;
  };
  const Case cases[] = {
      {FTUser, false,
       R"(
           send 220 Proxy
           expect USER
           send 331 Password required
           expect PASS
           send 230 Logged in
           )",
       {"USER user@ftp.example.com", "PASS secret", "QUIT"}},
      {FtOpen, false,
       R"(
           send 220 Proxy
           expect OPEN
           send 220 Connected
           expect USER
           send 331 Password
           expect PASS
           send 230 In
           )",
       {"OPEN ftp.example.com", "USER user", "PASS secret", "QUIT"}},
      {FtSite, true,
       R"(
           send 220 Proxy
           expect USER
           send 331 Password
           expect PASS
           send 230 Firewall passed
           expect SITE
           send 220 Connected
           expect USER
           send 230 In
           )",
       {"USER fwuser", "PASS fwsecret", "SITE ftp.example.com", "USER user", "QUIT"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.type);
    FakeFtpServer server(std::string(test.script) + net_test::kQuit);
    // The port is 0 because the peer's port comes from ProxyPort.
    Client c(0);
    c.ftp->Host = "ftp.example.com";  // never resolved: the proxy is the peer
    c.ftp->Proxy = "127.0.0.1";
    c.ftp->ProxyPort = server.Port();
    c.ftp->FirewallType = test.type;
    c.ftp->FWAuthenticate = test.firewallLogin;
    c.ftp->FWUserID = "fwuser";
    c.ftp->FWPassword = "fwsecret";
    c.ftp->Connect();
    c.ftp->Disconnect();
    EXPECT_EQ(server.Commands(), test.commands);
  }
}

// A refused connect raises ESockError and counts one connection failure. A host under the reserved
// .invalid domain never resolves and gives "Null Remote Address". After both failures the same
// component still logs in to the working server.
TEST(FtpLogin, SocketFailuresReachTheCallerUnchangedAndTheComponentCanTryAgain) {
  FakeFtpServer server(std::string(net_test::kQuickLogin) + net_test::kQuit);
  Client c(net_test::FreeLoopbackPort());
  EXPECT_EQ(FailureOf<ESockError>([&] { c.ftp->Connect(); }), "Connection Failed");
  EXPECT_EQ(c.connectionFailed, 1);
  c.ftp->Host = "no-such-host.invalid";
  EXPECT_EQ(FailureOf<ESockError>([&] { c.ftp->Connect(); }), "Null Remote Address");
  c.ftp->Host = "127.0.0.1";
  c.ftp->Port = server.Port();
  c.ftp->Connect();  // the fallback server, on the same component
  EXPECT_TRUE(c.ftp->IsConnected());
  c.ftp->Disconnect();
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "QUIT"}));
}

// The next step lets the server take a second connection, and its commands join the same log. The
// second login uses the new UserID on the component whose first login failed.
TEST(FtpLogin, FallbackAfterARefusedLoginOnTheSameComponent) {
  FakeFtpServer server(R"(
      send 220 Primary
      expect USER
      send 530 Not here
      expect QUIT
      send 221 Bye
      next
      )" +
      std::string(net_test::kQuickLogin) + net_test::kQuit);
  Client c(server.Port());
  EXPECT_THROW(c.ftp->Connect(), FTPException);
  c.ftp->UserID = "fallback";
  c.ftp->Connect();
  c.ftp->Disconnect();
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "QUIT", "USER fallback", "QUIT"}));
}

// The server stops answering after USER, so the reply read ends at the client's 300 TimeOut with
// EAbortError, not at the end of the stall.
TEST(FtpLogin, StalledServerFailsAtTheTimeout) {
  FakeFtpServer server(R"(
      send 220 Hi
      expect USER
      stall 30
      )");
  Client c(server.Port());
  c.ftp->TimeOut = 300;
  EXPECT_EQ(FailureOf<EAbortError>([&] { c.ftp->Connect(); }), "Socket readln aborted");
}

}  // namespace
}  // namespace net
