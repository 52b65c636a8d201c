#pragma once

// A member opens or closes a LinkTap valve: the configuration is checked, the open (cmd 6) or
// close (cmd 7) goes to the gateway, the close is recorded before it is sent and the hub's own
// open is recorded as the valve's run, and the LinkTap task is woken.

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/core/request_bodies.hpp"

namespace hub {

struct ValvesContext;

// A refused or failed command: the HTTP status and the sentence for the member.
struct ValveCommandError {
  std::uint16_t status = 500;
  std::string text;
};

// Runs the command for a caller already allowed to control valves. Success is {"ok":true}.
boost::asio::awaitable<std::expected<void, ValveCommandError>> run_valve_command(ValvesContext& ctx,
                                                                                 const ValveReq& req);

}  // namespace hub
