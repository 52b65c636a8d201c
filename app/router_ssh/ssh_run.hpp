#pragma once

// The remote command runner: one shell command on a signed-in connection, on a channel of its
// own, optionally fed standard input followed by end of file, and everything it printed (standard
// output and standard error in the order their messages arrived). It reports no exit status and
// judges nothing: the router commands decide by the marker lines their scripts print.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_ssh.hpp"
#include "app/router_ssh/ssh_output_text.hpp"

namespace app::router_ssh {

struct CommandOutput {
  std::string text;  // every data message, each decoded from UTF-8 on its own, lossily
};

// Standard input goes out in pieces of at most this many bytes, straight from the caller's bytes.
inline constexpr std::size_t ssh_run_input_piece = 8192;

// Runs `command` (sent as it is: no quoting, no shell wrapper, no line end). With `input`, also an
// empty one, its bytes are written and then end of file is sent; without, neither. Succeeds once
// the router closed the channel or the connection ended, with what arrived until then. `input`
// must stay alive until the run returns.
boost::asio::awaitable<std::expected<CommandOutput, std::string>> ssh_run(
    RouterSshSession& session, std::string command, std::optional<std::string_view> input = std::nullopt);

}  // namespace app::router_ssh
