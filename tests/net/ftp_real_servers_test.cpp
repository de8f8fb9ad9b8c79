// Downloads from real FTP servers on loopback, checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "net/ftp_client.h"
#include "server_process.h"
#include "support/temp_dir.h"

namespace net {
namespace {

using testing_support::ReadAll;
using testing_support::TempDir;

// Random bytes, with plenty of LF and CR among them: a transfer in ASCII mode
// would change them.
std::string ArchiveLikeBytes(std::size_t count) {
  std::mt19937 random(20240611);
  std::string bytes(count, '\0');
  for (char& b : bytes) b = static_cast<char>(random() % 256);
  for (std::size_t i = 0; i < count; i += 97) bytes[i] = '\n';
  return bytes;
}

struct RealServer {
  std::unique_ptr<net_test::ServerProcess> process;
  std::string user;
  std::string password;
};

// The served directory must be readable by the server's unprivileged user.
void ShareReadOnly(const TempDir& root, const std::string& file) {
  using std::filesystem::perms;
  constexpr perms kReadable = perms::owner_read | perms::group_read | perms::others_read;
  constexpr perms kSearchable = perms::owner_exec | perms::group_exec | perms::others_exec;
  std::filesystem::permissions(root.Path(), kReadable | kSearchable, std::filesystem::perm_options::add);
  std::filesystem::permissions(file, kReadable, std::filesystem::perm_options::add);
}

RealServer StartPyftpdlib(const TempDir& root) {
  return {std::make_unique<net_test::ServerProcess>(
              std::vector<std::string>{net_test::kSystemPython, std::string(TEST_SOURCE_DIR) + "/pyftpd_server.py",
                                       root.Path(), "tester", "s3cret:@"}),
          "tester", "s3cret:@"};
}

RealServer StartVsftpd(const TempDir& root, const TempDir& work) {
  return {std::make_unique<net_test::ServerProcess>(
              std::vector<std::string>{net_test::kSystemPython, std::string(TEST_SOURCE_DIR) + "/vsftpd_server.py",
                                       root.Path(), work.Path()}),
          "anonymous", "guest@example.com"};
}

// A client for the server's account; the caller logs in.
std::unique_ptr<TFTPClient> ClientFor(const RealServer& server, bool passive) {
  auto ftp = std::make_unique<TFTPClient>(nullptr);
  ftp->Host = "127.0.0.1";
  ftp->Port = server.process->Port();
  ftp->UserID = server.user;
  ftp->Password = server.password;
  ftp->Passive = passive;
  ftp->TimeOut = 20000;  // a hang fails the test instead of stalling it
  return ftp;
}

// Whole, and resumed from a third of the file (REST) into what a broken
// download left, in passive and active mode.
void DownloadInBothModes(const RealServer& server, const std::string& expected) {
  ASSERT_TRUE(server.process->Started());
  for (const auto& [passive, restartAt] : {std::pair{true, std::size_t{0}}, std::pair{false, std::size_t{0}},
                                           std::pair{true, expected.size() / 3},
                                           std::pair{false, expected.size() / 3}}) {
    SCOPED_TRACE(std::string(passive ? "passive" : "active") + ", from byte " + std::to_string(restartAt));
    TempDir local;
    if (restartAt > 0) local.Write("Bremtalor.zip", expected.substr(0, restartAt));
    auto client = ClientFor(server, passive);
    TFTPClient& ftp = *client;
    ftp.RestartAt = static_cast<std::int64_t>(restartAt);
    std::int64_t announced = -1;
    int packets = 0;
    ftp.OnPacketRecvd = [&](plat::TComponent*) {
      if (packets++ == 0) announced = ftp.TotalBytes;
    };
    ftp.Connect();
    ftp.DownloadFile("/Bremtalor.zip", local / "Bremtalor.zip");
    ftp.Disconnect();
    EXPECT_EQ(announced, static_cast<std::int64_t>(expected.size()));
    EXPECT_EQ(ftp.TotalBytes, static_cast<std::int64_t>(expected.size()));
    EXPECT_GT(packets, 1);
    EXPECT_TRUE(ReadAll(local / "Bremtalor.zip") == expected) << "contents differ";
  }
}

TEST(RealFtpServers, PyftpdlibDeliversTheFileUnchanged) {
  TempDir root;
  const std::string content = ArchiveLikeBytes(3 * 1024 * 1024 + 17);
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  DownloadInBothModes(StartPyftpdlib(root), content);
}

TEST(RealFtpServers, VsftpdDeliversTheFileUnchanged) {
  TempDir root;
  TempDir work;
  const std::string content = ArchiveLikeBytes(3 * 1024 * 1024 + 17);
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  DownloadInBothModes(StartVsftpd(root, work), content);
}

TEST(RealFtpServers, MissingFileIsRefusedAndTheSessionGoesOn) {
  TempDir root;
  ShareReadOnly(root, root.Write("other.bin", "x"));
  const RealServer server = StartPyftpdlib(root);
  ASSERT_TRUE(server.process->Started());
  auto client = ClientFor(server, true);
  TFTPClient& ftp = *client;
  ftp.Connect();
  TempDir local;
  EXPECT_THROW(ftp.DownloadFile("/Bremtalor.zip", local / "Bremtalor.zip"), FTPException);
  EXPECT_TRUE(ftp.IsConnected());
  ftp.DownloadFile("/other.bin", local / "other.bin");
  EXPECT_EQ(ReadAll(local / "other.bin"), "x");
  ftp.Disconnect();
}

}  // namespace
}  // namespace net
