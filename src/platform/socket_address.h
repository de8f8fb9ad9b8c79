// The platform's IPv4 endpoint as the socket API's address record, which
// POSIX and WinSock lay out alike. Include after the system's socket headers.
#pragma once

#include "sockets.h"

namespace plat::net {

inline sockaddr_in ToSockaddr(const Ipv4Endpoint& endpoint) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  address.sin_addr.s_addr = htonl(endpoint.address);
  return address;
}

inline Ipv4Endpoint FromSockaddr(const sockaddr_in& address) {
  return {ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

}  // namespace plat::net
