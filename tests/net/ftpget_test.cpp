// ftpget: the command line, what a user sees on success and failure, and the
// exit codes, against the scripted server.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "fake_server.h"
#include "platform/byte_text.h"
#include "platform/crypto.h"
#include "server_process.h"
#include "support/on_platform.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace net {
namespace {

using net_test::FakeFtpServer;
using Lines = std::vector<std::string>;
using testing_support::ReadAll;
using testing_support::ToolRun;

using testing_support::Quoted;

ToolRun Ftpget(const std::string& args) { return testing_support::RunTool(Quoted(FTPGET_PATH) + " " + args); }

std::string Url(const FakeFtpServer& server, const std::string& path) {
  return Quoted("ftp://user:s3cret@127.0.0.1:" + std::to_string(server.Port()) + path);
}

constexpr const char* kLogin = R"(
    send 220 Fake FTP
    expect USER
    send 331 Password required
    expect PASS
    send 230 Logged in
    expect TYPE
    send 200 Type set to I
    expect SIZE
    send 213 3000
    )";

TEST(Ftpget, WrongCommandLinesShowTheUsage) {
  const char* usage =
      "usage: ftpget [--active] [--tls [--cacert FILE]] [--timeout MS] [--continue] [--retry N] [--sha256]\n";
  for (const char* args : {"", "ftp://u:p@h/x", "--timeout", "--timeout -1 ftp://u:p@h/x y", "--quiet ftp://u:p@h/x y",
                           "ftp://u:p@h/x y z", "--retry -1 ftp://u:p@h/x y", "--retry ftp://u:p@h/x y",
                           "--cacert ca.pem ftp://u:p@h/x y", "--tls --cacert"}) {
    SCOPED_TRACE(args);
    const ToolRun run = Ftpget(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output.rfind(usage, 0), 0u) << run.output;
  }
}

TEST(Ftpget, VerboseDownloadShowsTheDialogueButNeverThePassword) {
  FakeFtpServer server(std::string(kLogin) +
                       R"(
                           expect PASV
                           pasv 227 Entering Passive Mode (127,0,0,1,{p1},{p2})
                           expect RETR
                           send 150 Opening BINARY mode data connection
                           data 3000
                           send 226 Transfer complete
                           )" +
                       net_test::kQuit);
  testing_support::TempDir dir;
  const ToolRun run = Ftpget("--verbose " + Url(server, "/air/Web/Bremtalor.zip") + " " + Quoted(dir / "out.zip"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(dir / "out.zip"), net_test::PatternBytes(3000));
  EXPECT_NE(run.output.find("USER user\n331 Password required\nPASS \n230 Logged in\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("RETR /air/Web/Bremtalor.zip\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("Received 3000 Bytes\n226 Transfer complete\nQUIT\n221 Bye\n"), std::string::npos)
      << run.output;
  EXPECT_EQ(run.output.find("s3cret"), std::string::npos) << run.output;
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "PASS s3cret", "TYPE I", "SIZE /air/Web/Bremtalor.zip", "PASV",
                                      "RETR /air/Web/Bremtalor.zip", "QUIT"}));
}

TEST(Ftpget, ActiveModeAndFailuresEndWithTheMessageAndExitCode1) {
  struct Case {
    const char* name;
    const char* options;
    const char* rest;
    const char* output;
  };
  const Case cases[] = {
      {"refused file", "", R"(
          expect PASV
          pasv 227 (127,0,0,1,{p1},{p2})
          expect RETR
          send 550 No such file
          )",
       "ftpget: 550 No such file\n"},
      {"active, truncated", "--active", R"(
          expect PORT
          send 200 PORT ok
          expect RETR
          send 150 Go
          data 1000
          send 226 Done
          )", "ftpget: Truncated transfer: received 1000 of 3000 bytes\n"},
      {"stalled server", "--timeout 300", R"(
          expect PASV
          stall 3
          )", "ftpget: Socket readln aborted\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFtpServer server(std::string(kLogin) + test.rest + net_test::kQuit);
    testing_support::TempDir dir;
    const ToolRun run = Ftpget(std::string(test.options) + " " + Url(server, "/x") + " " + Quoted(dir / "x"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, test.output);
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));  // nothing half-written is left without --continue
  }
}

constexpr const char* kPassive = R"(
    expect PASV
    pasv 227 Entering Passive Mode (127,0,0,1,{p1},{p2})
    )";

TEST(Ftpget, MoreBytesThanAnnouncedFail) {
  FakeFtpServer server(std::string(kLogin) + kPassive + R"(
      expect RETR
      send 150 Go
      data 4000
      send 226 Done
      )" +
                       net_test::kQuit);
  testing_support::TempDir dir;
  const ToolRun run = Ftpget(Url(server, "/x") + " " + Quoted(dir / "x"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "ftpget: Received more than the 3000 bytes announced\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(Ftpget, ContinueResumesAHalfWrittenFileAndHashesItWhole) {
  FakeFtpServer server(std::string(kLogin) + R"(
      expect REST
      send 350 Restarting at 1200
      )" + kPassive +
                       R"(
                           expect RETR
                           send 150 Go
                           datafrom 1200 1800
                           send 226 Done
                           )" + net_test::kQuit);
  testing_support::TempDir dir;
  dir.Write("x", net_test::PatternBytes(1200));
  const ToolRun run = Ftpget("--continue --sha256 " + Url(server, "/x") + " " + Quoted(dir / "x"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(3000));
  EXPECT_EQ(run.output.rfind(plat::HexOf(plat::Sha256Of(net_test::PatternBytes(3000))) + "  ", 0), 0u) << run.output;
}

TEST(Ftpget, RetryResumesABrokenDownloadOnANewConnection) {
  FakeFtpServer server(std::string(kLogin) + kPassive + R"(
      expect RETR
      send 150 Go
      data 1000
      send 226 Done
      )" +
                       R"(
                           expect QUIT
                           send 221 Bye
                           next
                           )" + kLogin + R"(
                           expect REST
                           send 350 Restarting
                           )" +
                       kPassive + R"(
                           expect RETR
                           send 150 Go
                           datafrom 1000 2000
                           send 226 Done
                           )" + net_test::kQuit);
  testing_support::TempDir dir;
  const ToolRun run = Ftpget("--retry 2 " + Url(server, "/x") + " " + Quoted(dir / "x"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_EQ(run.output, "ftpget: Truncated transfer: received 1000 of 3000 bytes; resuming in 1 s\n");
  EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(3000));
  const Lines commands = server.Commands();
  EXPECT_NE(std::find(commands.begin(), commands.end(), "REST 1000"), commands.end());
}

// Against pyftpdlib requiring TLS, with the certificates it makes for the test.
TEST(Ftpget, TlsTrustsTheGivenAuthorityAndNoOther) {
  testing_support::TempDir root;
  testing_support::TempDir certificates;
  const std::string content(300000, 'z');
  root.Write("f.bin", content);
  net_test::ServerProcess server({net_test::kSystemPython, std::string(TEST_SOURCE_DIR) + "/pyftpd_server.py",
                                  root.Path(), "user", "s3cret", "--tls", certificates.Path(), "server"});
  ASSERT_TRUE(server.Started());
  const std::string url = Quoted("ftp://user:s3cret@localhost:" + std::to_string(server.Port()) + "/f.bin");
  testing_support::TempDir dir;
  ToolRun run = Ftpget("--tls --cacert " + Quoted(certificates / "ca.pem") + " " + url + " " + Quoted(dir / "a"));
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_TRUE(ReadAll(dir / "a") == content);
  run = Ftpget("--tls " + url + " " + Quoted(dir / "b"));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output.rfind("ftpget: TLS: the server's certificate is not signed by a trusted authority", 0), 0u)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "b"));
  // Plain FTP to it: the server refuses the login in clear.
  run = Ftpget(url + " " + Quoted(dir / "c"));
  EXPECT_EQ(run.exitCode, 1) << run.output;
}

}  // namespace
}  // namespace net
