#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testing_support {

// Sends one raw HTTP request to 127.0.0.1:`port` and reads the answer until the server closes the
// connection (send "Connection: close"); none when the connection fails.
std::optional<std::string> loopback_http_exchange(std::uint16_t port, std::string_view request);

}  // namespace testing_support
