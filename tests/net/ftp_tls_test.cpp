// FTP over explicit TLS: real servers (vsftpd insisting on the control
// connection's session for every data connection, pyftpdlib) with
// certificates the test makes with the openssl command, servers whose
// certificate must be refused, and servers that break the negotiation.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "failure_of.h"
#include "fake_server.h"
#include "net/ftp_client.h"
#include "server_process.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace net {
namespace {

using net_test::FailureOf;
using net_test::FakeFtpServer;
using testing_support::ReadAll;
using testing_support::TempDir;

constexpr const char* kUser = "tester";
constexpr const char* kPassword = "s3cret";

// The certificates of this test program (made by the first server started).
const TempDir& Certificates() {
  static const TempDir directory;
  return directory;
}

std::string Script(const char* name) { return std::string(TEST_SOURCE_DIR) + "/" + name; }

void ShareReadOnly(const TempDir& root, const std::string& file) {
  using std::filesystem::perms;
  std::filesystem::permissions(root.Path(), perms::owner_all | perms::group_read | perms::group_exec |
                                                perms::others_read | perms::others_exec);
  std::filesystem::permissions(file, perms::owner_read | perms::group_read | perms::others_read);
}

// pyftpdlib with the named certificate; TLS required for login and data.
std::unique_ptr<net_test::ServerProcess> StartPyftpdlib(const TempDir& root, const char* certificate,
                                                        bool writable = false) {
  std::vector<std::string> argv{net_test::kSystemPython, Script("pyftpd_server.py"), root.Path(), kUser, kPassword};
  if (writable) argv.push_back("writable");
  for (const std::string& arg : {std::string("--tls"), Certificates().Path(), std::string(certificate)})
    argv.push_back(arg);
  return std::make_unique<net_test::ServerProcess>(argv);
}

std::unique_ptr<TFTPClient> SecureClient(std::uint16_t port, bool passive) {
  auto ftp = std::make_unique<TFTPClient>(nullptr);
  ftp->Host = "localhost";
  ftp->Port = port;
  ftp->UserID = kUser;
  ftp->Password = kPassword;
  ftp->Passive = passive;
  ftp->TimeOut = 20000;  // a hang fails the test instead of stalling it
  ftp->RequireTls = true;
  ftp->TlsCaFile = Certificates() / "ca.pem";
  return ftp;
}

// Random bytes with many line ends and a size no record boundary matches.
std::string Content() {
  std::string bytes(2 * 1024 * 1024 + 4321, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) % 256);
  for (std::size_t i = 0; i < bytes.size(); i += 89) bytes[i] = '\n';
  return bytes;
}

// Whole downloads in passive and active mode, the second one on the same
// session (a data connection of its own each time).
void DownloadTwiceInBothModes(std::uint16_t port, const std::string& user, const std::string& content) {
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    auto ftp = SecureClient(port, passive);
    ftp->UserID = user;
    std::vector<std::string> status;
    ftp->ReportLevel = kStatusProtocol;
    ftp->OnStatus = [&](plat::TComponent*, const std::string& text) { status.push_back(text); };
    bool resumed = false;
    ftp->OnPacketRecvd = [&](plat::TComponent*) { resumed = ftp->DataChannel()->TlsSessionReused(); };
    ftp->Connect();
    EXPECT_TRUE(ftp->IsSecure());
    TempDir local;
    for (const char* name : {"first.zip", "second.zip"}) {
      ftp->DownloadFile("/Bremtalor.zip", local / name);
      EXPECT_TRUE(ReadAll(local / name) == content) << name << ": contents differ";
      // Wine's SChannel does not resume sessions.
      if (!testing_support::RunningUnderWine()) {
        EXPECT_TRUE(resumed) << name;
      }
    }
    ftp->Disconnect();
    // The password never went out before the session was encrypted.
    const auto auth = std::find_if(status.begin(), status.end(), [](const std::string& line) {
      return line.rfind("234", 0) == 0;  // AUTH TLS accepted
    });
    const auto pass = std::find(status.begin(), status.end(), "PASS ");
    EXPECT_TRUE(auth < pass && pass != status.end());
  }
}

TEST(FtpTls, VsftpdRequiringSessionReuseForEveryDataConnection) {
  TempDir root;
  TempDir work;
  const std::string content = Content();
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  // Wine's SChannel does not resume sessions: there vsftpd is told not to
  // insist; Windows' own resumes them with the shared credentials.
  std::vector<std::string> argv{net_test::kSystemPython, Script("vsftpd_server.py"), root.Path(), work.Path(),
                                "--tls", Certificates().Path(), "server"};
  if (testing_support::RunningUnderWine()) argv.push_back("--no-reuse");
  net_test::ServerProcess server(argv);
  ASSERT_TRUE(server.Started());
  DownloadTwiceInBothModes(server.Port(), "anonymous", content);
}

TEST(FtpTls, PyftpdlibInBothModes) {
  TempDir root;
  const std::string content = Content();
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  const auto server = StartPyftpdlib(root, "server");
  ASSERT_TRUE(server->Started());
  DownloadTwiceInBothModes(server->Port(), kUser, content);
}

// Ranges over TLS: the client ends each private data connection once its
// bytes are there, and the session goes on in step.
TEST(FtpTls, RangesInBothModes) {
  TempDir root;
  const std::string content = Content();
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  const auto server = StartPyftpdlib(root, "server");
  ASSERT_TRUE(server->Started());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    auto ftp = SecureClient(server->Port(), passive);
    ftp->Connect();
    for (const std::int64_t from : {std::int64_t{1000}, static_cast<std::int64_t>(content.size()) - 70000}) {
      std::string received;
      ftp->DownloadRange("/Bremtalor.zip", from, 65557,
                         [&](const char* data, std::size_t n) { received.append(data, n); });
      EXPECT_TRUE(received == content.substr(static_cast<std::size_t>(from), 65557)) << "contents differ";
    }
    EXPECT_EQ(ftp->RemoteFileSize("/Bremtalor.zip"), static_cast<std::int64_t>(content.size()));
    ftp->Disconnect();
  }
}

// A release published over TLS: the upload's data connection is private too,
// and its end is the TLS close, so the server keeps every byte.
TEST(FtpTls, UploadsAndRenamesInBothModes) {
  TempDir root;
  TempDir local;
  const std::string content = Content();
  local.Write("Bremtalor.zip", content);
  const auto server = StartPyftpdlib(root, "server", true);
  ASSERT_TRUE(server->Started());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    auto ftp = SecureClient(server->Port(), passive);
    ftp->Connect();
    ftp->UploadFile(local / "Bremtalor.zip", "/Bremtalor.zip.enviando");
    ftp->Rename("/Bremtalor.zip.enviando", "/Bremtalor.zip");
    EXPECT_TRUE(ReadAll(root / "Bremtalor.zip") == content) << "contents differ";
    ftp->Delete("/Bremtalor.zip");
    ftp->Disconnect();
  }
}

TEST(FtpTls, CertificatesThatDoNotProveTheServerAreRefused) {
  struct Case {
    const char* certificate;
    const char* host;
    bool extraAuthority;
    std::string message;
  };
  const std::string untrusted = "TLS: the server's certificate is not signed by a trusted authority";
  const Case cases[] = {
      {"wrongname", "localhost", true, "TLS: the server's certificate is not for localhost"},
      {"wrongname", "127.0.0.1", true, "TLS: the server's certificate is not for 127.0.0.1"},
      {"unknown", "localhost", true, untrusted},
      {"expired", "localhost", true, "TLS: the server's certificate has expired or is not valid yet"},
      // Only the system's authorities: the test's own is unknown there.
      {"server", "localhost", false, untrusted},
  };
  TempDir root;
  ShareReadOnly(root, root.Write("Bremtalor.zip", "x"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.certificate) + (c.extraAuthority ? "" : ", system authorities only"));
    const auto server = StartPyftpdlib(root, c.certificate);
    ASSERT_TRUE(server->Started());
    auto ftp = SecureClient(server->Port(), true);
    ftp->Host = c.host;
    if (!c.extraAuthority) ftp->TlsCaFile.clear();
    const std::string message = FailureOf<ETlsError>([&] { ftp->Connect(); });
    EXPECT_EQ(message.substr(0, c.message.size()), c.message);
    EXPECT_FALSE(ftp->IsConnected());
  }
}

// A server configured by its address: the certificate must name that
// address (and needs no host name).
TEST(FtpTls, AnAddressIsMatchedAgainstTheCertificatesAddresses) {
  TempDir root;
  ShareReadOnly(root, root.Write("Bremtalor.zip", "by address"));
  const auto server = StartPyftpdlib(root, "server");
  ASSERT_TRUE(server->Started());
  auto ftp = SecureClient(server->Port(), true);
  ftp->Host = "127.0.0.1";
  ftp->Connect();
  TempDir local;
  ftp->DownloadFile("/Bremtalor.zip", local / "Bremtalor.zip");
  ftp->Disconnect();
  EXPECT_EQ(ReadAll(local / "Bremtalor.zip"), "by address");
}

TEST(FtpTls, AnUnreadableAuthorityFileIsNamed) {
  TempDir root;
  ShareReadOnly(root, root.Write("Bremtalor.zip", "x"));
  const auto server = StartPyftpdlib(root, "server");
  ASSERT_TRUE(server->Started());
  TempDir local;
  for (const std::string& file : {local / "missing.pem", local.Write("empty.pem", "no certificate here\n")}) {
    auto ftp = SecureClient(server->Port(), true);
    ftp->TlsCaFile = file;
    EXPECT_EQ(FailureOf<ETlsError>([&] { ftp->Connect(); }),
              "TLS: the file of trusted authorities cannot be read (" + file + ")");
  }
}

// Servers that do not negotiate: the login never starts. After a refused
// AUTH TLS the session is still plain and ends with QUIT; after a broken
// handshake nothing more is said at all.
TEST(FtpTls, ServersThatBreakTheNegotiationFailBeforeTheLogin) {
  struct Case {
    const char* name;
    const char* script;
    const char* message;  // the start of it
  };
  const Case cases[] = {
      {"no TLS offered", R"(
           send 220 Hi
           expect AUTH
           send 500 AUTH not understood
           expect QUIT
           send 221 Bye
           )",
       "TLS: the server does not offer it (AUTH TLS answered \"500 AUTH not understood\")"},
      {"closed during the handshake", R"(
           send 220 Hi
           expect AUTH
           send 234 Go ahead
           close
           )",
       "TLS: the server closed the connection during the handshake"},
      {"plain text instead of a handshake", R"(
           send 220 Hi
           expect AUTH
           send 234 Go ahead
           send 230 Welcome in clear
           )",
       "TLS: handshake failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFtpServer server(c.script);
    auto ftp = SecureClient(server.Port(), true);
    ftp->Host = "127.0.0.1";
    ftp->TlsCaFile.clear();  // no certificate is ever seen
    const std::string message = FailureOf<ETlsError>([&] { ftp->Connect(); });
    EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message) << message;
    EXPECT_FALSE(ftp->IsConnected());
    const std::vector<std::string> commands = server.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], "AUTH TLS");
    for (const std::string& line : commands) EXPECT_TRUE(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0);
  }
}

TEST(FtpTls, AStalledHandshakeEndsAtTheTimeout) {
  FakeFtpServer server(R"(
      send 220 Hi
      expect AUTH
      send 234 Go ahead
      stall 30
      )");
  auto ftp = SecureClient(server.Port(), true);
  ftp->Host = "127.0.0.1";
  ftp->TlsCaFile.clear();
  ftp->TimeOut = 1000;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FailureOf<ETlsError>([&] { ftp->Connect(); }), "TLS: handshake timed out");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

}  // namespace
}  // namespace net
