#pragma once

// The relay's websocket to the cloud: Beast's client over the cloud's TLS set-up (wss, with the
// certificate and host name checked) or over plain TCP (ws). The session sees only whole text
// messages, the end of the stream and errors; the socket answers websocket pings itself, and
// binary messages and pongs never reach the session. Error texts never carry the address.

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace boost::asio::ssl {
class context;
}

namespace hub {

struct RelayRead {
  enum class Kind { text, ended, failed };
  Kind kind = Kind::ended;
  std::string text;  // the message, or the failure
};

class RelaySocket {
 public:
  virtual ~RelaySocket() = default;
  // The next text message, or the end (a close message or the end of the stream), or a failure.
  // One read at a time, alongside at most one write.
  virtual boost::asio::awaitable<RelayRead> read() = 0;
  // Writes one text message within `limit`; on time-out the socket is closed and the error is
  // "{label} timed out after {limit}s".
  virtual boost::asio::awaitable<std::expected<void, std::string>> write_text(std::string text,
                                                                              std::chrono::seconds limit,
                                                                              std::string_view label) = 0;
  // Drops the connection without a close frame; pending reads and writes end with an error.
  virtual void close() = 0;
};

// Connects to a "ws://" or "wss://" address within `limit` ("connect timed out after {}s").
// Messages larger than `max_message_bytes` fail the read.
boost::asio::awaitable<std::expected<std::shared_ptr<RelaySocket>, std::string>> connect_relay_socket(
    std::string url, std::shared_ptr<boost::asio::ssl::context> tls, std::chrono::seconds limit,
    std::size_t max_message_bytes);

}  // namespace hub
