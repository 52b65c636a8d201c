/*
 * Runs the Python peer as a child process and talks to it through its stderr alone. The
 * constructor reads one port per mode from the "ready" line, and request checks then search the
 * same log by port.
 */
#include "testing/dish_peer.hpp"

#include "testing/build_paths.hpp"

#include <sstream>
#include <stdexcept>
#include <thread>

namespace testing_support {

using namespace std::chrono_literals;

DishPeer::DishPeer(const std::vector<std::string>& modes) {
  ProcessOptions options;
  options.args = {source_path("testing/dish_grpc_peer.py")};
  options.args.insert(options.args.end(), modes.begin(), modes.end());
  process_ = std::make_unique<ChildProcess>("/usr/bin/python3", options);
  if (!process_->wait_for_stderr("ready ", 60s)) throw std::runtime_error("the dish peer did not start: " + log());
  // The line is written at once; wait for its end all the same.
  std::string text;
  // Up to about a second. A line cut at "ready 5001 50" would still give two ports and pass the
  // count check below, the second one wrong.
  for (int i = 0; i < 100 && (text = log()).find('\n', text.find("ready ")) == std::string::npos; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  std::istringstream ports(
      text.substr(text.find("ready ") + 6, text.find('\n', text.find("ready ")) - (text.find("ready ") + 6)));
  for (std::uint16_t port = 0; ports >> port;) ports_.push_back(port);
  if (ports_.size() != modes.size()) throw std::runtime_error("the dish peer did not tell its ports: " + text);
}

bool DishPeer::saw_request(std::size_t mode, std::string_view request_hex, std::chrono::milliseconds timeout) {
  return process_->wait_for_stderr("request " + std::to_string(port(mode)) + " " + std::string(request_hex), timeout);
}

std::string hex_bytes(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (const char c : bytes) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed: 0xE9
    // gives "e9".
    out += digits[static_cast<unsigned char>(c) >> 4];
    out += digits[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

}  // namespace testing_support
