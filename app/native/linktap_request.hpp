#pragma once

// The one form of every request the app sends a LinkTap gateway: a POST of a JSON body to
// /api.shtml on port 80, asking the gateway to close the connection once it has answered.

#include <string>
#include <string_view>

#include <fmt/format.h>

namespace app::native {

inline constexpr unsigned short linktap_gateway_port = 80;

// `host` goes into the Host header as given, without a port.
inline std::string linktap_request(std::string_view host, std::string_view body) {
  return fmt::format(
      "POST /api.shtml HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      host, body.size(), body);
}

}  // namespace app::native
