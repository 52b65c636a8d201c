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

namespace app::router_ssh {

struct CommandOutput {
  std::string text;  // every data message, each decoded from UTF-8 on its own, lossily
};

// Standard input goes out in pieces of at most this many bytes, straight from the caller's bytes.
inline constexpr std::size_t ssh_run_input_piece = 8192;

// The most output a run keeps; beyond it the run stops reading and ends the text with a line
// that says it was cut.
inline constexpr std::size_t ssh_run_output_limit = 1 << 20;
inline constexpr std::string_view ssh_run_output_cut_note = "\n[output cut: the router printed more than 1 MiB]\n";
// Ends the text of a run whose command was still going when the connection's time limit for one
// command ran out.
inline constexpr std::string_view ssh_run_time_limit_note =
    "\n[the command was still running at its time limit; the app stopped waiting for it]\n";

// Runs `command` (sent as it is: no quoting, no shell wrapper, no line end). With `input`, also an
// empty one, its bytes are written and then end of file is sent; without, neither. What the
// command prints while its input is on the way is taken as it comes. Succeeds once the router
// closed the channel, the connection ended, the connection's time limit for one command ran out
// or the output reached its limit, with what arrived until then. `input` must stay alive until
// the run returns.
boost::asio::awaitable<std::expected<CommandOutput, std::string>> ssh_run(
    SshSession& session, std::string command, std::optional<std::string_view> input = std::nullopt);

}  // namespace app::router_ssh
