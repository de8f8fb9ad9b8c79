// A plain blocking TCP socket on loopback, made with the system's own socket
// calls: the peer of the sockets under test, independent of the code under
// test. On Windows the socket service must have been started first.
#pragma once

#include <cstdint>
#include <string>

namespace testing_support {

class RawSocket {
 public:
  // Bound to 127.0.0.1 on a free port and listening.
  static RawSocket Listener();
  // Connected to 127.0.0.1:port; not Valid() when the connection failed.
  static RawSocket ConnectedTo(std::uint16_t port);

  RawSocket() = default;
  RawSocket(RawSocket&& other) noexcept;
  RawSocket& operator=(RawSocket&& other) noexcept;
  ~RawSocket() { Close(); }

  bool Valid() const { return handle_ != kNone; }
  std::uint16_t LocalPort() const;
  RawSocket Accept();
  int Send(const std::string& data);
  void Close();

 private:
  static constexpr std::intptr_t kNone = -1;
  explicit RawSocket(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t handle_ = kNone;
};

}  // namespace testing_support
