/*
 * Runs fake_ftp_server.py under the system Python as a child process, handing it a script file and
 * a log path inside the object's own temporary directory. Commands waits for that process to exit
 * and reads the log back line by line. PatternBytes produces the bytes the server sends over a
 * data connection, so tests can compare downloads with it.
 */
#include "fake_server.h"

#include <fstream>

namespace net_test {

std::string PatternBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // Byte 0 is 3, byte 1 is 10, and byte 37 is 259 mod 256 = 3; the pattern repeats every 256
  // bytes.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

FakeFtpServer::FakeFtpServer(const std::string& script) {
  const std::string scriptPath = dir_.Write("script.txt", script);
  process_ = std::make_unique<ServerProcess>(
      std::vector<std::string>{kSystemPython, std::string(TEST_SOURCE_DIR) + "/fake_ftp_server.py", scriptPath,
                               dir_ / "commands.log"});
}

std::vector<std::string> FakeFtpServer::Commands() {
  // Waits for the server to exit, with a limit of 20000, so the log is complete before it is read.
  process_->WaitForExit(20000);
  std::vector<std::string> commands;
  std::ifstream log(dir_ / "commands.log");
  for (std::string line; std::getline(log, line);) commands.push_back(line);
  return commands;
}

}  // namespace net_test
