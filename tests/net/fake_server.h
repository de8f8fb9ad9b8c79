// The scripted FTP server (fake_ftp_server.py) as a test object.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../platform/temp_dir.h"
#include "server_process.h"

namespace net_test {

// Bytes the fake server sends over a data connection: byte i is (7i + 3) mod 256.
std::string PatternBytes(std::size_t count);

class FakeFtpServer {
 public:
  // `script`: directives separated by '\n' (see fake_ftp_server.py).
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
constexpr const char* kQuickLogin = "send 220 Fake FTP\nexpect USER\nsend 230 Logged in\n";
// The logout every case ends with.
constexpr const char* kQuit = "expect QUIT\nsend 221 Bye\n";

}  // namespace net_test
