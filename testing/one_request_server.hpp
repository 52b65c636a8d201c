#pragma once

// The TCP server of the fake LAN devices that take one HTTP request per connection: it listens on
// a local address, reads each request whole (the head, then as many body bytes as its
// Content-Length says, waiting at most 5 s for each read), hands it to the device, and writes the
// device's answer and closes. A device may leave a request unanswered: the connection is then
// closed at once, or held open until the server ends, as the device does.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class OneRequestServer {
 public:
  struct Request {
    std::string raw;                  // the bytes as received
    std::optional<std::string> body;  // what follows the head; none when no whole head arrived
  };
  // The bytes to answer with, or none to leave the request unanswered.
  using Device = std::function<std::optional<std::string>(const Request& request)>;
  enum class Unanswered { close, hold_open };

  // Serves on its own thread from construction on; `cannot_listen` is the error thrown when it
  // cannot listen on `address`:`port` (0: any free port).
  OneRequestServer(const std::string& address, std::uint16_t port, const std::string& cannot_listen,
                   Unanswered unanswered, Device device);
  OneRequestServer(const OneRequestServer&) = delete;
  OneRequestServer& operator=(const OneRequestServer&) = delete;
  ~OneRequestServer();

  std::uint16_t port() const { return port_; }

 private:
  void serve();
  void handle(int fd);

  Unanswered unanswered_;
  Device device_;
  std::uint16_t port_ = 0;
  int listen_fd_ = -1;
  int stop_pipe_[2] = {-1, -1};
  std::vector<int> held_;  // connections left unanswered, closed at the end; the server thread's own
  std::thread thread_;
};

}  // namespace testing_support
