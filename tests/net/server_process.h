// Servers the tests talk to: Python scripts on loopback, tied to the test by
// a lifeline connection (tests/net/lifeline.py). The same on every platform:
// a Windows test under Wine starts the Linux interpreter but cannot follow
// that process by its handle, so nothing here uses process ids.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/sockets.h"

namespace net_test {

class ServerProcess {
 public:
  // Starts `argv` (the interpreter, the script and its arguments) with the
  // lifeline option added, and waits until the server names the port it
  // serves on. Started() is false when it does not.
  explicit ServerProcess(const std::vector<std::string>& argv);
  // Asks the server to stop and waits (a little) until it has.
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  std::uint16_t Port() const { return port_; }
  bool Started() const { return port_ != 0; }
  // Waits for the server to end by itself; false when it is still running.
  bool WaitForExit(int timeoutMs);

 private:
  bool AcceptLifeline(int timeoutMs);
  std::string ReadLine(int timeoutMs);
  void CloseLifeline();

  plat::TargetId wakeUps_ = plat::kNoTarget;
  plat::net::Socket listener_ = plat::net::kInvalidSocket;
  plat::net::Socket lifeline_ = plat::net::kInvalidSocket;
  std::uint16_t port_ = 0;
};

// A port nobody listens on right now.
std::uint16_t FreeLoopbackPort();

// The interpreter with pyftpdlib (the distribution's own).
constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace net_test
