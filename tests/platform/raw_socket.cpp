/*
 * Implements RawSocket directly on the system socket calls, holding the descriptor or WinSock
 * handle as an intptr_t with -1 as none. Listener and ConnectedTo close the socket when any step
 * fails, so callers check Valid(). Moves hand the handle over and leave the source empty, and the
 * destructor closes whatever is still held.
 */
#include "raw_socket.h"

#include <utility>

#ifdef _WIN32
#include <winsock2.h>
using SocketLength = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLength = socklen_t;
#endif

namespace testing_support {

namespace {

// A descriptor, or a WinSock handle: INVALID_SOCKET is all ones, -1 as well.
template <class S>
std::intptr_t Handle(S s) {
  return static_cast<std::intptr_t>(s);
}

sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Port 0 lets the system choose a free port, which LocalPort() then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

RawSocket RawSocket::Listener() {
  RawSocket listener(Handle(socket(AF_INET, SOCK_STREAM, 0)));
  const sockaddr_in address = Loopback(0);
  // The backlog allows 4 pending connections.
  if (bind(listener.handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener.handle_, 4) != 0)
    listener.Close();
  return listener;
}

RawSocket RawSocket::ConnectedTo(std::uint16_t port) {
  RawSocket client(Handle(socket(AF_INET, SOCK_STREAM, 0)));
  const sockaddr_in address = Loopback(port);
  if (connect(client.handle_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) client.Close();
  return client;
}

// The source is left at kNone so its destructor closes nothing.
RawSocket::RawSocket(RawSocket&& other) noexcept : handle_(std::exchange(other.handle_, kNone)) {}

RawSocket& RawSocket::operator=(RawSocket&& other) noexcept {
  if (this != &other) {
    // Without this guard a self-move would close the handle and then keep kNone.
    Close();
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

std::uint16_t RawSocket::LocalPort() const {
  sockaddr_in address{};
  SocketLength length = sizeof address;
  // 0 when the address cannot be read.
  if (getsockname(handle_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

RawSocket RawSocket::Accept() {
  return RawSocket(Handle(accept(handle_, nullptr, nullptr)));
}

int RawSocket::Send(const std::string& data) {
  return static_cast<int>(send(handle_, data.data(), static_cast<int>(data.size()), 0));
}

void RawSocket::Close() {
  if (!Valid()) return;
#ifdef _WIN32
  closesocket(handle_);
#else
  close(static_cast<int>(handle_));
#endif
  // Reset so that a second Close, or the destructor after it, does nothing.
  handle_ = kNone;
}

}  // namespace testing_support
