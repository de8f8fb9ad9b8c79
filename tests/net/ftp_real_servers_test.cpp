// Downloads from real FTP servers on loopback, checked byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "net/ftp_client.h"
#include "platform/file_stream.h"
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

// A file like a release archive of 3 MiB, served from `root`; its bytes.
std::string ServeArchiveLike(const TempDir& root) {
  const std::string content = ArchiveLikeBytes(3 * 1024 * 1024 + 17);
  ShareReadOnly(root, root.Write("Bremtalor.zip", content));
  return content;
}

RealServer StartPyftpdlib(const TempDir& root, bool writable = false) {
  std::vector<std::string> command{net_test::kSystemPython, std::string(TEST_SOURCE_DIR) + "/pyftpd_server.py",
                                   root.Path(), "tester", "s3cret:@"};
  if (writable) command.push_back("writable");
  return {std::make_unique<net_test::ServerProcess>(command), "tester", "s3cret:@"};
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
  const std::string content = ServeArchiveLike(root);
  DownloadInBothModes(StartPyftpdlib(root), content);
}

TEST(RealFtpServers, VsftpdDeliversTheFileUnchanged) {
  TempDir root;
  TempDir work;
  const std::string content = ServeArchiveLike(root);
  DownloadInBothModes(StartVsftpd(root, work), content);
}

// Ranges of the file (its middle, its tail, its start), each ended by the
// client closing the data connection, in both modes; the session stays in
// step (the reply to each close was read: the next command gets its own).
void FetchRangesInBothModes(const RealServer& server, const std::string& expected) {
  ASSERT_TRUE(server.process->Started());
  const std::int64_t size = static_cast<std::int64_t>(expected.size());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    auto client = ClientFor(server, passive);
    TFTPClient& ftp = *client;
    ftp.Connect();
    EXPECT_EQ(ftp.RemoteFileSize("/Bremtalor.zip"), size);
    for (const auto& [from, count] : {std::pair<std::int64_t, std::int64_t>{size / 2, 100000},
                                      std::pair<std::int64_t, std::int64_t>{size - 65557, 65557},
                                      std::pair<std::int64_t, std::int64_t>{0, 30}}) {
      SCOPED_TRACE("from " + std::to_string(from));
      std::string received;
      ftp.DownloadRange("/Bremtalor.zip", from, count,
                        [&](const char* data, std::size_t n) { received.append(data, n); });
      EXPECT_TRUE(received == expected.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(count)));
    }
    EXPECT_EQ(ftp.RemoteFileSize("/Bremtalor.zip"), size);
    ftp.Disconnect();
  }
}

TEST(RealFtpServers, PyftpdlibAndVsftpdGiveRangesOfTheFile) {
  for (const bool vsftpd : {false, true}) {
    SCOPED_TRACE(vsftpd ? "vsftpd" : "pyftpdlib");
    TempDir root;
    TempDir work;
    const std::string content = ServeArchiveLike(root);
    FetchRangesInBothModes(vsftpd ? StartVsftpd(root, work) : StartPyftpdlib(root), content);
  }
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

// Upload, rename and delete, in both modes: the server's file is the local
// one byte for byte, the events name each operation, and a refusal goes
// through OnFailure like a download's.
TEST(RealFtpServers, PyftpdlibTakesUploadsRenamesAndDeletes) {
  TempDir root;
  TempDir local;
  const std::string content = ArchiveLikeBytes(2 * 1024 * 1024 + 5);
  local.Write("Bremtalor.zip", content);
  const RealServer server = StartPyftpdlib(root, true);
  ASSERT_TRUE(server.process->Started());
  for (const bool passive : {true, false}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    auto client = ClientFor(server, passive);
    TFTPClient& ftp = *client;
    std::vector<TCmdType> succeeded;
    int packets = 0;
    ftp.OnSuccess = [&](plat::TComponent*, TCmdType type) { succeeded.push_back(type); };
    ftp.OnPacketSent = [&](plat::TComponent*) { ++packets; };
    ftp.Connect();
    ftp.UploadFile(local / "Bremtalor.zip", "/Bremtalor.zip.enviando");
    EXPECT_TRUE(ReadAll(root / "Bremtalor.zip.enviando") == content) << "contents differ";
    EXPECT_GT(packets, 1);
    ftp.Rename("/Bremtalor.zip.enviando", "/Bremtalor.zip");
    EXPECT_TRUE(ReadAll(root / "Bremtalor.zip") == content);
    EXPECT_FALSE(std::filesystem::exists(root / "Bremtalor.zip.enviando"));
    ftp.Delete("/Bremtalor.zip");
    EXPECT_FALSE(std::filesystem::exists(root / "Bremtalor.zip"));
    EXPECT_EQ(succeeded, (std::vector<TCmdType>{ctUpload, ctRename, ctDelete}));

    EXPECT_THROW(ftp.Delete("/missing"), FTPException);
    EXPECT_THROW(ftp.Rename("/missing", "/other"), FTPException);
    EXPECT_THROW(ftp.UploadFile(local / "absent.bin", "/x"), plat::EFOpenError);
    EXPECT_FALSE(std::filesystem::exists(root / "x"));  // nothing was asked of the server
    std::vector<TCmdType> failed;
    ftp.OnFailure = [&](plat::TComponent*, bool& handled, TCmdType type) {
      failed.push_back(type);
      handled = true;
    };
    ftp.Delete("/missing");
    ftp.UploadFile(local / "Bremtalor.zip", "/no/such/directory/x");
    EXPECT_EQ(failed, (std::vector<TCmdType>{ctDelete, ctUpload}));
    EXPECT_EQ(succeeded.size(), 3u);  // no success for a handled failure
    EXPECT_TRUE(ftp.IsConnected());
    ftp.Disconnect();
  }
}

}  // namespace
}  // namespace net
