// Servers the tests talk to: child processes on loopback, stopped by their
// process id when the test ends.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace net_test {

class ServerProcess {
 public:
  // Starts `argv`, whose first line of output is the port it listens on.
  // With `probe`, the port is tried until it accepts (for a server that
  // names its port before it listens); a server that serves one connection
  // only must not be probed.
  ServerProcess(const std::vector<std::string>& argv, bool probe);
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  bool Started() const { return port_ != 0; }
  // Waits for the process to end by itself; false when it is still running.
  bool WaitForExit(int timeoutMs);

 private:
  void Stop();

  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// A port nobody listens on right now.
std::uint16_t FreeLoopbackPort();

// The interpreter with pyftpdlib (the distribution's own).
constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace net_test
