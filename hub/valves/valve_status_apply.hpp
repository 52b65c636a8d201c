#pragma once

// What follows one valve status reading (valve_status.hpp), of a poll or of a gateway push: its
// reports go on to the cloud (unchanged measurements dropped), the valve is stopped when the
// reading reached the run's cap (a close recorded as valve_close.hpp records every close), and a
// planned follow-up run is started.

#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/report_item.hpp"
#include "hub/cloud/report_marks.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valve_status.hpp"

namespace hub {

struct ValvesContext;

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
