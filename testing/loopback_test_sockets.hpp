#pragma once

// Test support: plain sockets on 127.0.0.1 for the fake feeds of the position tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace hub::testing_sockets {

struct BoundSocket {
  int fd = -1;
  std::uint16_t port = 0;
};

// A socket of `type` bound to 127.0.0.1 at a port of the system's choice.
inline BoundSocket bind_loopback(int type) {
  BoundSocket out;
  out.fd = ::socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(out.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(out.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  out.port = ntohs(addr.sin_port);
  return out;
}

inline BoundSocket listen_loopback(int backlog) {
  const auto out = bind_loopback(SOCK_STREAM);
  ::listen(out.fd, backlog);
  return out;
}

// A port nothing listens on: bound once, then released.
inline std::uint16_t free_loopback_port(int type) {
  const auto out = bind_loopback(type);
  ::close(out.fd);
  return out.port;
}

}  // namespace hub::testing_sockets
