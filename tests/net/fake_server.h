// The scripted FTP server (fake_ftp_server.py) as a test object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "server_process.h"
#include "support/temp_dir.h"

namespace net_test {

// Bytes the fake server sends over a data connection: byte i is (7i + 3) mod 256.
std::string PatternBytes(std::size_t count);

class FakeFtpServer {
 public:
  // `script`: one directive a line, blanks before it allowed (see
  // fake_ftp_server.py).
  explicit FakeFtpServer(const std::string& script);

  std::uint16_t Port() const { return process_->Port(); }
  // The command lines the server received; waits for the server to finish,
  // so the client must have closed its control connection first.
  std::vector<std::string> Commands();

 private:
  testing_support::TempDir dir_;
  std::unique_ptr<ServerProcess> process_;
};

// The login every download case starts with: greeting, USER, 230.
constexpr const char* kQuickLogin = R"(
    send 220 Fake FTP
    expect USER
    send 230 Logged in
    )";
// The logout every case ends with.
constexpr const char* kQuit = R"(
    expect QUIT
    send 221 Bye
    )";

}  // namespace net_test
