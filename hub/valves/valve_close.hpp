#pragma once

// A close the hub sends must stick: one close record per valve for every close sent and not yet
// seen confirmed decides whether another may go out (when one is sent again is the close retries'
// rule, `ClosePolicy` in close_retries.hpp, by which the LinkTap supervision sweeps). The records
// outlive a crash: every change is put on disk (commit_alarms), and a started hub sends each close
// it finds there again.

#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/valves/close_records.hpp"
#include "hub/valves/linktap_protocol.hpp"

namespace hub {

struct ValvesContext;

// Records a close of the valve before it is sent, in memory only; true when the caller shall send
// it now, false when a close of this valve is already in flight (a flood close takes over any
// other kind). `alarm_id` names a flood close's flood. Takes the close records' lock, then the
// floods' and the valve-state lock, one after the other.
boost::asio::awaitable<bool> record_close_intent(ValvesContext& ctx, std::string_view dev_id, CloseKind kind,
                                                 std::string_view alarm_id);

// record_close_intent, then commit_alarms. A record that could not be put on disk is logged and
// the close is sent all the same.
boost::asio::awaitable<bool> record_valve_command(ValvesContext& ctx, std::string_view dev_id, CloseKind kind);

// After a close command: the record it was sent for (its first command at `first_issue_ms`, its
// `attempts`-th) keeps why the gateway did not take it, or forgets an earlier failure. A record
// replaced meanwhile is left alone.
boost::asio::awaitable<void> note_close_result(ValvesContext& ctx, const std::string& dev_id,
                                               std::int64_t first_issue_ms, std::uint32_t attempts,
                                               const GatewayReply& reply);

// After a change of the floods or the close records: wakes the pages waiting on the valve state
// and puts the change on disk; why not, when it could not be written (also logged, once a minute).
boost::asio::awaitable<std::expected<void, std::string>> commit_alarms(ValvesContext& ctx);

// commit_alarms for a caller that goes on either way.
boost::asio::awaitable<void> note_alarm_change(ValvesContext& ctx);

}  // namespace hub
