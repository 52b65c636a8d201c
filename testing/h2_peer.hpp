#pragma once

// A cleartext HTTP/2 server on nghttp2's server API, for the answers real servers do not give
// (a stream reset before or after the body, a body that breaks gRPC's framing) and for seeing
// exactly what a client sent. It serves on 127.0.0.1, one connection at a time, in a thread.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

using H2Fields = std::vector<std::pair<std::string, std::string>>;

// What the peer does with each request, once the request's stream has ended.
struct H2Answer {
  std::optional<std::uint32_t> reset_before_head;  // RST_STREAM with this code instead of answering
  H2Fields head{{":status", "200"}, {"content-type", "application/grpc"}};
  std::string body;
  std::optional<H2Fields> trailers;
  std::optional<std::uint32_t> reset_after_body;  // RST_STREAM after the body instead of ending the stream
};

struct H2Request {
  H2Fields headers;  // pseudo-headers included, in the order they came
  std::string body;
};

class H2Peer {
 public:
  explicit H2Peer(H2Answer answer);
  H2Peer(const H2Peer&) = delete;
  H2Peer& operator=(const H2Peer&) = delete;
  ~H2Peer();

  std::uint16_t port() const { return port_; }
  std::vector<H2Request> requests();

 private:
  void serve();
  void serve_connection(int fd);

  H2Answer answer_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<H2Request> requests_;
  std::thread thread_;
};

}  // namespace testing_support
