/*
 * Tests TFTPClient downloads against scripted FakeFtpServer sessions. It covers whole files
 * through DownloadFile and byte ranges through DownloadRange, in passive and active mode, along
 * with the failures that can end them. Scripts are assembled from fragments (kQuickLogin, a TYPE
 * and SIZE exchange, the transfer's own directives and kQuit), so each test states only what
 * differs. Session connects and logs in when built, records progress and success events, and sends
 * QUIT when destroyed. Tests then compare the written file with PatternBytes, and check the status
 * texts, the exception messages and the command log the server kept.
 */
#include <gtest/gtest.h>

#include <memory>

#include "failure_of.h"
#include "fake_server.h"
#include "net/ftp_client.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "support/temp_dir.h"

namespace net {
namespace {

using net_test::FailureOf;
using net_test::FakeFtpServer;
using Lines = std::vector<std::string>;
using testing_support::ReadAll;

// TYPE is accepted and SIZE is refused with 550, so the size has to come from the RETR reply or
// stay unknown.
constexpr const char* kBinaryNoSize = R"(
    expect TYPE
    send 200 Type set to I
    expect SIZE
    send 550 No size
    )";
// The data port changes from run to run, so the pasv directive carries the last two address fields
// as placeholders rather than numbers.
constexpr const char* kPassive = R"(
    expect PASV
    pasv 227 Entering Passive Mode (127,0,0,1,{p1},{p2})
    )";

// Login, TYPE I and SIZE answered, then `rest`, then the logout.
std::string DownloadScript(const std::string& rest, const std::string& typeAndSize = kBinaryNoSize) {
  // The fragments follow the order in which the client sends commands: USER, then TYPE and SIZE,
  // then REST, PASV or PORT, and RETR, as the command logs below show.
  return std::string(net_test::kQuickLogin) + typeAndSize + rest + net_test::kQuit;
}

// A logged-in client with handlers that record progress and successes; tests read its fields after
// a transfer.
struct Session {
  explicit Session(FakeFtpServer& server) : ftp(std::make_unique<TFTPClient>(nullptr)) {
    ftp->Host = "127.0.0.1";
    ftp->Port = server.Port();
    ftp->UserID = "user";
    ftp->Password = "secret";
    ftp->Passive = true;
    // Keeps every TotalBytes seen at a packet, so totalsSeen.front() shows what size was known
    // while the transfer ran, and keeps the latest received count.
    ftp->OnPacketRecvd = [this](plat::TComponent*) {
      totalsSeen.push_back(ftp->TotalBytes);
      lastReceived = ftp->ReceivedBytes();
    };
    // Every success in this file is expected to be a download; any other command type fails the
    // test.
    ftp->OnSuccess = [this](plat::TComponent*, TCmdType type) {
      ++succeeded;
      EXPECT_EQ(type, ctDownload);
    };
    // Connect also logs in, as the USER entry at the start of each command log shows.
    ftp->Connect();
  }
  ~Session() {
    // Tests whose server can no longer answer a QUIT clear logOut.
    if (logOut) ftp->Disconnect();
  }

  std::unique_ptr<TFTPClient> ftp;
  std::vector<std::int64_t> totalsSeen;
  std::int64_t lastReceived = 0;
  int succeeded = 0;
  bool logOut = true;  // QUIT at the end
};


TEST(FtpDownload, PassiveDownloadWithAnnouncedSize) {
  FakeFtpServer server(DownloadScript(
      std::string(kPassive) +
      R"(
          expect RETR
          send 150 Opening BINARY mode data connection for x.zip (300000 bytes).
          data 300000
          send 226 Transfer complete
          )"));
  testing_support::TempDir dir;
  Lines status;
  {
    Session s(server);
    // Level 1 collects the server's replies, the RETR command and a received-bytes line, as the
    // expected list below shows.
    s.ftp->ReportLevel = 1;
    s.ftp->OnStatus = [&](plat::TComponent*, const std::string& text) { status.push_back(text); };
    s.ftp->DownloadFile("/dir/x.zip", dir / "x.zip");
    ASSERT_FALSE(s.totalsSeen.empty());
    EXPECT_EQ(s.totalsSeen.front(), 300000);
    EXPECT_EQ(s.lastReceived, 300000);
    EXPECT_EQ(s.ftp->TotalBytes, 300000);
    // ReceivedBytes drops back to 0 after the download, while TotalBytes keeps the final size.
    EXPECT_EQ(s.ftp->ReceivedBytes(), 0);  // no download running any more
    EXPECT_EQ(s.succeeded, 1);
    EXPECT_TRUE(s.ftp->IsConnected());
    s.ftp->ReportLevel = 0;
  }
  EXPECT_EQ(ReadAll(dir / "x.zip"), net_test::PatternBytes(300000));
  ASSERT_GT(status.size(), 2u);
  // Index 2 is the 227 reply, which comes after the 200 and 550 replies.
  EXPECT_EQ(status[2].rfind("227 Entering Passive Mode (127,0,0,1,", 0), 0u) << status[2];
  status.erase(status.begin() + 2);  // its port differs from run to run
  EXPECT_EQ(status, (Lines{"200 Type set to I\r\n", "550 No size\r\n", "RETR /dir/x.zip",
                           "150 Opening BINARY mode data connection for x.zip (300000 bytes).\r\n",
                           "Received 300000 Bytes", "226 Transfer complete\r\n"}));
  // The Session's scope has closed, so QUIT has been sent and the server can exit, which Commands
  // waits for.
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "TYPE I", "SIZE /dir/x.zip", "PASV", "RETR /dir/x.zip", "QUIT"}));
}

TEST(FtpDownload, SizeComesFromSizeOrTheTransferReply) {
  struct Case {
    const char* name;
    std::string typeAndSize;
    const char* retrReply;
    std::int64_t during;
  };
  const Case cases[] = {
      {"no count", kBinaryNoSize, R"(
          send 150 Opening data connection
          )", 0},
      {"125 without count", kBinaryNoSize, R"(
          send 125 Transfer starting
          )", 0},
      {"kbytes wording", kBinaryNoSize, R"(
          send 150 4 kbytes to download
          )", 4},
      {"SIZE wins", R"(
          expect TYPE
          send 200 ok
          expect SIZE
          send 213 4000
          )", R"(
          send 150 Opening (9 bytes)
          )", 4000},
      {"multi-line reply", kBinaryNoSize, R"(
          send 150-Opening
          send  for x.zip (4000 bytes)
          send 150 Go
          )", 4000},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
        expect RETR
        )" + test.retrReply +
                                            R"(
                                                data 4000
                                                send 226 Done
                                                )",
                                        test.typeAndSize));
    testing_support::TempDir dir;
    Session s(server);
    s.ftp->DownloadFile("x.zip", dir / "x.zip");
    ASSERT_FALSE(s.totalsSeen.empty());
    EXPECT_EQ(s.totalsSeen.front(), test.during);
    EXPECT_EQ(s.ftp->TotalBytes, 4000);
  }
}

TEST(FtpDownload, PassivePortIsReadInEveryWordingAndTheHostIsOurs) {
  // The port is found inside parentheses, without them and after "=". The client connects to its
  // own control host, whatever address the reply names.
  const char* replies[] = {
      "227 Entering Passive Mode (10,0,0,1,{p1},{p2})",  // the address is not used
      "227 Entering Passive Mode 127,0,0,1,{p1},{p2}",
      "227 =127,0,0,1,{p1},{p2}",
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    // Directives are separated by "\n", the same as the line breaks in the raw-string fragments.
    FakeFtpServer server(DownloadScript(std::string("expect PASV\npasv ") + reply +
                                        R"(
                                            expect RETR
                                            send 150 Go
                                            data 10
                                            send 226 Done
                                            )"));
    testing_support::TempDir dir;
    Session s(server);
    s.ftp->DownloadFile("x", dir / "x");
    EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(10));
  }
}

TEST(FtpDownload, ActiveModeTellsTheServerWhereToConnect) {
  FakeFtpServer server(DownloadScript(R"(
      expect PORT
      send 200 PORT ok
      expect RETR
      send 150 Go (5000 bytes)
      data 5000
      send 226 Done
      )"));
  testing_support::TempDir dir;
  {
    Session s(server);
    // Switched off after Connect, so this transfer sends PORT instead of PASV.
    s.ftp->Passive = false;
    s.ftp->DownloadFile("x", dir / "x");
  }
  EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(5000));
  const Lines commands = server.Commands();
  // USER, TYPE, SIZE, PORT, RETR and QUIT make six commands, with PORT at index 3 naming the
  // loopback address.
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[3].rfind("PORT 127,0,0,1,", 0), 0u) << commands[3];
}

TEST(FtpDownload, EmptyLocalPathUsesTheRemotePathAndAnEmptyTransferIsAFile) {
  testing_support::TempDir dir;
  const std::string remote = dir / "remote.bin";
  FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
      expect RETR
      send 150 Go
      data 0
      send 226 Done
      )"));
  Session s(server);
  // With an empty local path the file is saved under the remote path, which here lies inside the
  // temporary directory.
  s.ftp->DownloadFile(remote, "");
  // A zero-byte transfer still creates the file.
  EXPECT_TRUE(plat::FileExists(remote));
  EXPECT_EQ(ReadAll(remote), "");
  EXPECT_EQ(s.ftp->TotalBytes, 0);
  EXPECT_EQ(s.succeeded, 1);
}

TEST(FtpDownload, RefusedFileWithAndWithoutAFailureHandler) {
  // Without a handler the 550 reply text becomes the FTPException message. A handler that sets
  // handled leaves no FTPException and is called once.
  for (bool handler : {false, true}) {
    SCOPED_TRACE(handler);
    FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
        expect RETR
        send 550 No such file
        )" +
                                        R"(
                                            expect NOOP
                                            send 200 Still here
                                            )"));
    testing_support::TempDir dir;
    Session s(server);
    int failures = 0;
    if (handler)
      s.ftp->OnFailure = [&](plat::TComponent*, bool& handled, TCmdType type) {
        ++failures;
        EXPECT_EQ(type, ctDownload);
        handled = true;
      };
    const std::string message = FailureOf<FTPException>([&] { s.ftp->DownloadFile("x", dir / "x"); });
    EXPECT_EQ(message, handler ? "" : "550 No such file\r\n");
    EXPECT_EQ(failures, handler ? 1 : 0);
    EXPECT_EQ(s.succeeded, 0);
    // A refused RETR leaves no local file behind.
    EXPECT_FALSE(plat::FileExists(dir / "x"));
    EXPECT_TRUE(s.ftp->IsConnected());
    // The next reply is NOOP's, which shows the 550 was read and the control connection stayed in
    // step.
    EXPECT_EQ(s.ftp->Transaction("NOOP"), "200 Still here\r\n");  // no ABOR sent, replies in step
  }
}

TEST(FtpDownload, IncompleteTransfersFailAndKeepThePartialFile) {
  struct Case {
    const char* name;
    const char* rest;
    const char* message;
    std::size_t kept;
  };
  // Truncated: 1000 bytes were announced but 500 arrived. The 426 and garbage completions give
  // their reply text, and a dropped control connection gives kConnectionClosedText. In each case
  // the bytes received stay on disk.
  const Case cases[] = {
      {"truncated", R"(
          send 150 Go (1000 bytes)
          data 500
          send 226 Done
          )",
       "Truncated transfer: received 500 of 1000 bytes", 500},
      {"426 completion", R"(
          send 150 Go
          data 700
          send 426 Connection closed; transfer aborted.
          )",
       "426 Connection closed; transfer aborted.\r\n", 700},
      {"control dropped", R"(
          send 150 Go
          data 800
          close
          )", kConnectionClosedText, 800},
      {"garbage completion", R"(
          send 150 Go
          data 10
          send ###
          )", "###\r\n", 10},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
        expect RETR
        )" + test.rest));
    testing_support::TempDir dir;
    Session s(server);
    int failures = 0;
    s.ftp->OnFailure = [&](plat::TComponent*, bool&, TCmdType) { ++failures; };
    // Caught as plat::Exception, so each case's message is compared whatever its exact exception
    // type.
    EXPECT_EQ(FailureOf<plat::Exception>([&] { s.ftp->DownloadFile("x", dir / "x"); }), test.message);
    // OnFailure is called once even though it never sets handled, and the exception still follows.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(s.succeeded, 0);
    EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(test.kept));
  }
}

TEST(FtpDownload, BrokenPassiveRepliesRaiseTheConversionError) {
  // A reply without port fields, a field of 300 that does not fit a byte, and port 0,0 each raise
  // EConvertError. These replies use send rather than pasv.
  const char* replies[] = {"227 Entering Passive Mode", "227 Entering Passive Mode (127,0,0,1,300,2)",
                           "227 Entering Passive Mode (127,0,0,1,0,0)"};
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    FakeFtpServer server(DownloadScript(std::string("expect PASV\nsend ") + reply + "\n"));
    Session s(server);
    // The local path lies in a missing directory, so the reply must be parsed before the file is
    // opened or a different error would be raised.
    EXPECT_THROW(s.ftp->DownloadFile("x", "/nonexistent/x"), plat::EConvertError);
    EXPECT_TRUE(s.ftp->IsConnected());
  }
}

TEST(FtpDownload, StalledDataConnectionFailsAtTheTimeout) {
  // 1000 of the 2000 announced bytes are sent, then the data connection stalls past TimeOut 300;
  // the first 1000 bytes must remain in the file.
  FakeFtpServer server(DownloadScript(std::string(kPassive) +
                                      R"(
                                          expect RETR
                                          send 150 Go (2000 bytes)
                                          datastall 1000 2
                                          )"));
  testing_support::TempDir dir;
  Session s(server);
  s.ftp->TimeOut = 300;
  EXPECT_EQ(FailureOf<EAbortError>([&] { s.ftp->DownloadFile("x", dir / "x"); }), "Socket send aborted");
  EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(1000));
  // Reset so the QUIT sent by Session's destructor runs without the 300 ms limit.
  s.ftp->TimeOut = 0;
}

TEST(FtpDownload, CancelBeforeTheTransferSendsAborAndFails) {
  FakeFtpServer server(DownloadScript(std::string(kPassive) +
                                      R"(
                                          expect RETR
                                          send 150 Go
                                          expect ABOR
                                          send 226 Aborted
                                          )"));
  testing_support::TempDir dir;
  Session s(server);
  // Cancel is requested as the RETR transaction starts. The script expects the client to send ABOR
  // and get its 226 before EAbortError is raised.
  s.ftp->OnTransactionStart = [&](plat::TComponent*) { s.ftp->Cancel(); };
  EXPECT_THROW(s.ftp->DownloadFile("x", dir / "x"), EAbortError);
  EXPECT_EQ(s.succeeded, 0);
  // The cancel flag is cleared after the abort.
  EXPECT_FALSE(s.ftp->CancelRequested());
}

constexpr const char* kBinarySize1000 = R"(
    expect TYPE
    send 200 Type set to I
    expect SIZE
    send 213 1000
    )";

// Whether the 1000 comes from SIZE or from the 150 reply, ETransferTooLong names it, and the file
// never holds more than 1000 bytes.
TEST(FtpDownload, MoreBytesThanAnnouncedFailAtTheExcess) {
  struct Case {
    const char* name;
    std::string typeAndSize;
    const char* retrReply;
  } cases[] = {
      {"size from SIZE", kBinarySize1000, R"(
          send 150 Go
          )"},
      {"size from the transfer reply", kBinaryNoSize, R"(
          send 150 Go (1000 bytes)
          )"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The server would go on for 3 MB: the client stops at the first block past the size.
    FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
        expect RETR
        )" + test.retrReply +
                                            R"(
                                                data 3000000
                                                send 226 Done
                                                )",
                                        test.typeAndSize));
    testing_support::TempDir dir;
    Session s(server);
    EXPECT_EQ(FailureOf<ETransferTooLong>([&] { s.ftp->DownloadFile("x", dir / "x"); }),
              "Received more than the 1000 bytes announced");
    EXPECT_LE(ReadAll(dir / "x").size(), 1000u);
    EXPECT_EQ(s.succeeded, 0);
  }
}

// Slow but steady data never trips the per-block wait, so only the speed floor can end it. The
// floor is 1024 bytes/s over TimeOut 500 ms, which is 512 bytes.
TEST(FtpDownload, ADripBelowTheSpeedFloorFails) {
  // 10 bytes a second, each within the per-block wait, far below 1 KiB/s.
  FakeFtpServer server(DownloadScript(std::string(kPassive) + R"(
      expect RETR
      send 150 Go
      drip 100 0.1
      send 226 Done
      )"));
  testing_support::TempDir dir;
  Session s(server);
  s.ftp->TimeOut = 500;
  EXPECT_EQ(FailureOf<ESockError>([&] { s.ftp->DownloadFile("x", dir / "x"); }),
            "Transfer too slow: fewer than 512 bytes in 500 ms");
  s.ftp->TimeOut = 0;
}

// The reply's lines together take far longer than TimeOut 700, so the limit on the whole reply
// fires rather than the limit on one line.
TEST(FtpDownload, AReplyMustBeCompleteWithinTheTimeout) {
  // Each line well within the wait for one line, the whole reply not.
  FakeFtpServer server(std::string(net_test::kQuickLogin) +
                       R"(
                           expect NOOP
                           send 200-Slow
                           slowlines 20 0.2
                           send 200 End
                           )" + net_test::kQuit);
  Session s(server);
  s.ftp->TimeOut = 700;
  EXPECT_EQ(FailureOf<ESockError>([&] { s.ftp->Transaction("NOOP"); }), "Reply not complete within 700 ms");
  s.ftp->TimeOut = 0;
}

// RestartAt 600 sends REST 600 after SIZE. The server's 400 bytes follow the first 600 local ones,
// and the file ends at 1000, with the junk after byte 600 gone.
TEST(FtpDownload, RestartAtResumesAfterTheLocalBytes) {
  FakeFtpServer server(DownloadScript(std::string(R"(
      expect REST
      send 350 Restarting at 600
      )") + kPassive +
                                          R"(
                                              expect RETR
                                              send 150 Go
                                              datafrom 600 400
                                              send 226 Done
                                              )",
                                      kBinarySize1000));
  testing_support::TempDir dir;
  // What a broken transfer left, and bytes beyond it that the server sends again.
  dir.Write("x", net_test::PatternBytes(600) + "junk after the resumed part");
  std::vector<std::int64_t> received;
  {
    Session s(server);
    s.ftp->RestartAt = 600;
    s.ftp->OnPacketRecvd = [&](plat::TComponent*) { received.push_back(s.ftp->ReceivedBytes()); };
    s.ftp->DownloadFile("x", dir / "x");
    EXPECT_EQ(s.ftp->TotalBytes, 1000);
    EXPECT_EQ(s.succeeded, 1);
  }
  EXPECT_EQ(ReadAll(dir / "x"), net_test::PatternBytes(1000));
  ASSERT_FALSE(received.empty());
  // The progress count includes the 600 bytes already on disk, so its first value exceeds 600.
  EXPECT_GT(received.front(), 600);  // the progress goes on from where it was
  EXPECT_EQ(server.Commands(),
            (Lines{"USER user", "TYPE I", "SIZE x", "REST 600", "PASV", "RETR x", "QUIT"}));
}

// A range: REST, RETR, the wanted bytes, the data connection closed by the
// client, and whatever reply the server gives to that read and accepted.
TEST(FtpDownload, ARangeEndsTheTransferOnceItsBytesAreThere) {
  // DownloadRange(path, 5000, 70000, sink) delivers 70000 bytes starting at offset 5000 to the
  // sink, and the progress counts only those bytes. The server offers up to 3000000 bytes; the
  // client closes the data connection once it has its 70000 and accepts a 426, 451 or 226 reply
  // alike.
  struct Case {
    const char* name;
    const char* reply;
  };
  const Case cases[] = {
      {"aborted", "426 Connection closed; transfer aborted."},
      {"local error", "451 Failure writing network stream."},
      {"complete", "226 Transfer complete."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
        expect TYPE
        send 200 Type set to I
        expect REST
        send 350 Restarting at 5000
        )" + kPassive + R"(
        expect RETR
        send 150 Opening BINARY mode data connection
        datafrom 5000 3000000
        send )" + test.reply + R"(
        expect NOOP
        send 200 In step
        )" + net_test::kQuit);
    {
      Session s(server);
      std::string received;
      std::vector<std::int64_t> progress;
      s.ftp->OnPacketRecvd = [&](plat::TComponent*) { progress.push_back(s.ftp->ReceivedBytes()); };
      s.ftp->DownloadRange("x.zip", 5000, 70000,
                           [&](const char* data, std::size_t size) { received.append(data, size); });
      EXPECT_EQ(received, net_test::PatternBytes(75000).substr(5000));
      ASSERT_FALSE(progress.empty());
      EXPECT_EQ(progress.back(), 70000);
      EXPECT_EQ(s.succeeded, 1);
      // The session goes on: the transfer's reply was read, not left for the next command.
      EXPECT_EQ(s.ftp->Transaction("NOOP"), "200 In step\r\n");
    }
    // No SIZE is sent for a range.
    EXPECT_EQ(server.Commands(), (Lines{"USER user", "TYPE I", "REST 5000", "PASV", "RETR x.zip", "NOOP", "QUIT"}));
  }
}

// A file that ends inside the range is a broken transfer, worth a resume;
// a refused REST says that no range can be had from this server.
TEST(FtpDownload, ARangeFailsWhenTheFileEndsFirstOrRestIsRefused) {
  {
    FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
        expect TYPE
        send 200 Type set to I
        expect REST
        send 350 Restarting at 10
        )" + kPassive + R"(
        expect RETR
        send 150 Go
        datafrom 10 300
        send 226 Done
        )" + net_test::kQuit);
    Session s(server);
    // The file ends 300 bytes after offset 10, short of the 1000 wanted, and IsBrokenTransfer
    // classes the message as a broken transfer.
    const std::string failure = FailureOf<FTPException>(
        [&] { s.ftp->DownloadRange("x", 10, 1000, [](const char*, std::size_t) {}); });
    EXPECT_EQ(failure, "Truncated transfer: received 300 of 1000 bytes");
    EXPECT_TRUE(IsBrokenTransfer(FTPException(failure)));
    EXPECT_EQ(s.succeeded, 0);
  }
  {
    FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
        expect TYPE
        send 200 Type set to I
        expect REST
        send 502 REST not implemented
        )" + net_test::kQuit);
    Session s(server);
    bool called = false;
    // The REST reply's text becomes the ERestartRefused message, and the sink is never called.
    EXPECT_EQ(FailureOf<ERestartRefused>(
                  [&] { s.ftp->DownloadRange("x", 10, 1000, [&](const char*, std::size_t) { called = true; }); }),
              "502 REST not implemented\r\n");
    EXPECT_FALSE(called);
  }
}

// From byte 0 no REST is sent: the range is the file's start.
TEST(FtpDownload, ARangeFromTheStartSendsNoRest) {
  // The server offers 100000 bytes; the client keeps 22, and the 426 that follows the close is
  // accepted.
  FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
      expect TYPE
      send 200 Type set to I
      )" + kPassive + R"(
      expect RETR
      send 150 Go
      data 100000
      send 426 Aborted
      )" + net_test::kQuit);
  {
    Session s(server);
    std::string received;
    s.ftp->DownloadRange("x", 0, 22, [&](const char* data, std::size_t size) { received.append(data, size); });
    EXPECT_EQ(received, net_test::PatternBytes(22));
  }
  EXPECT_EQ(server.Commands(), (Lines{"USER user", "TYPE I", "PASV", "RETR x", "QUIT"}));
}

TEST(FtpDownload, ARefusedRestFailsWithTheServersReply) {
  // All three refusal codes end with ERestartRefused carrying the reply text.
  for (const char* refusal : {"500 Unknown command", "502 Not implemented", "504 Not for this type"}) {
    SCOPED_TRACE(refusal);
    FakeFtpServer server(DownloadScript(std::string("expect REST\nsend ") + refusal + "\n", kBinarySize1000));
    testing_support::TempDir dir;
    dir.Write("x", "partial");
    Session s(server);
    s.ftp->RestartAt = 7;
    EXPECT_EQ(FailureOf<ERestartRefused>([&] { s.ftp->DownloadFile("x", dir / "x"); }), std::string(refusal) + "\r\n");
    // The local file is left as it was when REST is refused.
    EXPECT_EQ(ReadAll(dir / "x"), "partial");
  }
}

TEST(FtpDownload, ACancelWinsOverALineAlreadyThere) {
  FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
      expect NOOP
      send 200 Here already
      )" +
                       R"(
                           expect NOOP
                           send 200 Next
                           )" + net_test::kQuit);
  Session s(server);
  // Writeln only sends. The loop pumps messages until the reply is buffered, so the Cancel below
  // meets a line that is already there.
  s.ftp->Writeln("NOOP");
  while (!s.ftp->DataAvailable()) plat::ProcessMessages();
  s.ftp->Cancel();
  // The cancel wins over the buffered line, which then stays for the next ReadLn.
  EXPECT_EQ(FailureOf<EAbortError>([&] { s.ftp->ReadLn(); }), "Socket readln aborted");
  EXPECT_FALSE(s.ftp->CancelRequested());
  EXPECT_EQ(s.ftp->ReadLn(), "200 Here already\r\n");
  EXPECT_EQ(s.ftp->Transaction("NOOP"), "200 Next\r\n");
}

TEST(FtpDownload, ASendThatFindsNoRoomFailsAtTheTimeout) {
  // The server reads nothing more: the socket's buffers fill up.
  FakeFtpServer server(std::string(net_test::kQuickLogin) + R"(
      stall 10
      )");
  Session s(server);
  s.logOut = false;  // a QUIT could not be sent either
  s.ftp->TimeOut = 300;
  // 2000 writes of 60000 bytes, 120 MB in all, so a send finds no buffer room and waits until
  // TimeOut 300 ends it.
  const std::string block(60000, 'x');
  EXPECT_EQ(FailureOf<ESockError>([&] {
              for (int i = 0; i < 2000; ++i) s.ftp->Write(block);
            }),
            "Send timed out");
}

TEST(FtpDownload, NotConnectedAsksOnceForAConnection) {
  TFTPClient ftp(nullptr);
  int asked = 0;
  // The handler leaves handled unset, so DownloadFile raises after asking once.
  ftp.OnConnectionRequired = [&](plat::TComponent*, bool&) { ++asked; };
  EXPECT_THROW(ftp.DownloadFile("x", "y"), plat::Exception);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace net
