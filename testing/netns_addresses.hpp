#pragma once

// Addresses for the fake devices of a test, on the loopback interface of the test's own network
// namespace (every test program runs in one): several LAN addresses and, for a peer outside the
// LAN, one from a documentation range.

#include <cstdlib>
#include <string>

namespace testing_support {

// Adds `address` to `lo` as a host address (an IPv6 one with the `prefix` 128); true when it is
// there.
inline bool add_loopback_address(const std::string& address, int prefix = 32) {
  const std::string command = "ip addr add " + address + "/" + std::to_string(prefix) +
                              " dev lo 2>/dev/null; ip -o addr show dev lo | grep -qF ' " + address + "/'";
  return std::system(command.c_str()) == 0;
}

// Sets the MTU of `lo`; true when it took. Loopback's own MTU of 64 KiB lets the kernel give each
// connection send buffers of megabytes; at an Ethernet or Wi-Fi LAN's 1500 bytes they are what a
// device on the boat's network meets.
inline bool set_loopback_mtu(int mtu) {
  return std::system(("ip link set lo mtu " + std::to_string(mtu)).c_str()) == 0;
}

}  // namespace testing_support
