#pragma once

// A LinkTap gateway for tests: a TCP server on loopback (or any local address) that takes one
// HTTP request per connection, as the real gateway does, records its exact bytes, and answers
// what the test's responder says, then closes. A responder may also hold a connection open and
// never answer.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/one_request_server.hpp"

namespace testing_support {

class FakeLinkTapGateway {
 public:
  // The bytes to answer a request body with, or none to keep the connection open unanswered.
  using Responder = std::function<std::optional<std::string>(const std::string& body)>;

  // Listens on `address`:`port` (0: any free port). Until a responder is set, every command is
  // answered {"ret":0}, and cmd 16 also with "vol_unit" "Gal".
  explicit FakeLinkTapGateway(std::string address = "127.0.0.1", std::uint16_t port = 0);
  FakeLinkTapGateway(const FakeLinkTapGateway&) = delete;
  FakeLinkTapGateway& operator=(const FakeLinkTapGateway&) = delete;
  ~FakeLinkTapGateway();

  std::uint16_t port() const { return server_.port(); }
  std::string host() const;  // "address:port"

  void set_responder(Responder responder);

  // Each request's bytes as received (head and body), and each body, in arrival order.
  std::vector<std::string> requests() const;
  std::vector<std::string> bodies() const;

  // Waits until at least `n` requests have arrived.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  // "HTTP/1.1 <status> …" with the body, as the gateway writes its replies.
  static std::string http_reply(std::string_view body, int status = 200);

 private:
  std::optional<std::string> answer(const OneRequestServer::Request& request);

  std::string address_;
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  Responder responder_;
  std::vector<std::string> requests_;
  std::vector<std::string> bodies_;
  OneRequestServer server_;  // last: it serves from construction on, and stops before the rest ends
};

}  // namespace testing_support
