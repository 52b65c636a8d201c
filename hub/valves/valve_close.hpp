#pragma once

// A close the hub sends must stick: one close record per valve for every close sent and not yet
// seen confirmed decides whether another may go out (when one is sent again is the close retries'
// rule, `ClosePolicy` in close_retries.hpp, by which the LinkTap supervision sweeps).

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/valves/close_records.hpp"

namespace hub {

struct ValvesContext;

// Records a close of the valve before it is sent; true when the caller shall send it now, false
// when a close of this valve is already in flight (a flood close takes over any other kind).
// Takes the close records' lock, then the valve-state lock, never both.
boost::asio::awaitable<bool> record_valve_command(ValvesContext& ctx, std::string_view dev_id, CloseKind kind);

}  // namespace hub
