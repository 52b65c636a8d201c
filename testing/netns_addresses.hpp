#pragma once

// Addresses for the fake devices of a test, on the loopback interface of the test's own network
// namespace (every test program runs in one): several LAN addresses and, for a peer outside the
// LAN, one from a documentation range.

#include <cstdlib>
#include <string>

namespace testing_support {

// Adds `address` (without a prefix length: a host address) to `lo`; true when it is there.
inline bool add_loopback_address(const std::string& address) {
  const std::string command =
      "ip addr add " + address + "/32 dev lo 2>/dev/null; ip -o addr show dev lo | grep -qF ' " + address + "/'";
  return std::system(command.c_str()) == 0;
}

}  // namespace testing_support
