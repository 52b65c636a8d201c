#pragma once

// A close the hub sends must stick: one close record per valve for every close sent and not yet
// seen confirmed decides whether another may go out (when is the close retries' rule,
// `ClosePolicy` in close_retries.hpp). And the outcome of each status reading is
// applied here: its reports go on to the cloud (unchanged measurements dropped), the valve is
// stopped when the reading reached the run's cap, and a planned follow-up run is started.

#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"
#include "hub/valves/close_records.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valve_status.hpp"

namespace hub {

struct ValvesContext;

// Records a close of the valve before it is sent; true when the caller shall send it now, false
// when a close of this valve is already in flight (a flood close takes over any other kind).
// Takes the close records' lock, then the valve-state lock, never both.
boost::asio::awaitable<bool> record_valve_command(ValvesContext& ctx, std::string_view dev_id, CloseKind kind);

// Whether a measurement's flags differ from the ones last reported; a flag the new params lack
// never counts, and without previous flags nothing has changed.
bool valve_flags_changed(const std::optional<ValveFlags>& previous, const ReportParams& params);

// Takes the valve's planned follow-up run out of the state.
std::optional<FollowUpRun> take_pending_reopen(LinkTapState& state, std::string_view dev_id);

// Applies the outcome of one status reading of the valve: its reports go into the backlog, the
// valve is stopped when the reading reached the run's cap, and a planned follow-up run starts.
// Nothing is sent here: true when reports were appended, and the caller sends them once every
// valve it reads had its stop, so that a slow or unreachable cloud never holds water running past
// a cap. No lock is held across a gateway exchange.
boost::asio::awaitable<bool> apply_valve_status(ValvesContext& ctx, std::string_view dev_id, StatusOutcome outcome);

}  // namespace hub
