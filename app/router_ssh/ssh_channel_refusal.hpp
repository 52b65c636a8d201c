#pragma once

// The names of a router's refusals to open a channel, as the router commands show them.

#include <cstdint>
#include <string>
#include <string_view>

namespace app::router_ssh {

// The name of an SSH channel-open failure code: the four of RFC 4254 by name, any other as
// `Other { code: N, reason: "text" }`.
std::string channel_open_failure_reason(std::uint32_t code, std::string_view text);

// The reason in libssh's error text for a refused open ("Channel opening failure: channel 0
// error (4) Resource shortage" gives "ResourceShortage"), or the text itself when it holds no code.
std::string channel_refusal_reason(const std::string& error);

}  // namespace app::router_ssh
