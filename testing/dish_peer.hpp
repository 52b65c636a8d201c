#pragma once

// Debian's grpcio standing in for the dish (testing/dish_grpc_peer.py): one server per mode, all
// in one process, each on a port of its own.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "testing/process.hpp"

namespace testing_support {

class DishPeer {
 public:
  // Modes as dish_grpc_peer.py takes them ("reply:HEX", "abort:CODE:MESSAGE", "route:…").
  explicit DishPeer(const std::vector<std::string>& modes);

  std::uint16_t port(std::size_t mode) const { return ports_.at(mode); }
  // Waits until the peer has logged a call of this request (hex) on the mode's port.
  bool saw_request(std::size_t mode, std::string_view request_hex, std::chrono::milliseconds timeout);
  std::string log() { return process_->stderr_text(); }

 private:
  std::unique_ptr<ChildProcess> process_;
  std::vector<std::uint16_t> ports_;
};

// The bytes in lower-case hex, as the peer's modes take them.
std::string hex_bytes(std::string_view bytes);

}  // namespace testing_support
