#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// A TCP connection to 127.0.0.1:`port`, as a file descriptor the caller closes; -1 when it fails.
// With `from` (an address of 127.0.0.0/8, all of which loopback answers), it comes from there.
int connect_loopback(std::uint16_t port, std::string_view from = {});

// Sends one raw HTTP request to 127.0.0.1:`port` and reads the answer until the server closes the
// connection (send "Connection: close"); none when the connection fails.
std::optional<std::string> loopback_http_exchange(std::uint16_t port, std::string_view request,
                                                  std::string_view from = {});

struct HttpReply {
  int status = 0;  // 0: no answer
  std::string body;
};

// One call of the hub's API on 127.0.0.1:`port`, on a connection of its own, with `key` in the
// x-ovik-key header (no header when empty).
HttpReply keyed_api_call(std::uint16_t port, std::string_view method, std::string_view target, std::string_view key,
                         std::string_view body = {});

}  // namespace testing_support
