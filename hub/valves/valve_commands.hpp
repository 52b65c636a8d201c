#pragma once

// A member opens or closes a LinkTap valve: the configuration is checked, the open (cmd 6) or
// close (cmd 7) goes to the gateway, the close is recorded before it is sent and the hub's own
// open is recorded as the valve's run, and the LinkTap task is woken. While a flood is active an
// open is refused unless the member asks for it knowingly ("deliberate"); the hub then logs who
// opened what while which sensor was wet.

#include <cstdint>
#include <expected>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "hub/core/request_bodies.hpp"
#include "hub/valves/flood_alarms.hpp"

namespace hub {

struct ValvesContext;

// A refused or failed command: the HTTP status and the sentence for the member.
struct ValveCommandError {
  std::uint16_t status = 500;
  std::string text;
};

// Who asked, for the log.
struct ValveCaller {
  std::string uid;
  std::string role;
};

// Runs the command for a caller already allowed to control valves. Success is {"ok":true}.
boost::asio::awaitable<std::expected<void, ValveCommandError>> run_valve_command(ValvesContext& ctx,
                                                                                 const ValveReq& req,
                                                                                 const ValveCaller& caller = {});

// The refusal of an open while `flood` is active and the open is not deliberate.
std::string flood_open_refusal(const FloodAlarm& flood);

}  // namespace hub
