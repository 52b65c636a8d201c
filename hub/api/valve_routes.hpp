#pragma once

// The valve routes: POST /api/hub/linktap/valve, a keyed endpoint of the dispatcher, and
// GET /api/hub/linktap/state, the valves' state as a long poll over the valve revision (`since`
// the revision the caller has, `wait` at most 60 s, none when not given).
//
// The hub's alarms on the LAN. The state poll also carries what the hub knows of floods, so that
// a page on the boat hears of one at once, internet or not. Every alarm change moves the same
// revision: a flood raised, repeated or cleared, a close asked, retried, confirmed or failed. Any
// valid member key reads it, every role. The reply keeps "rev" and "valves" and adds two members
// (members in the byte order of their names): {"closes":[…],"floods":[…],"rev":…,"valves":[…]}.
//   floods: each flood the hub holds, oldest first: "id" ("fl_" and 16 hex digits, the id the same
//     alarm goes by on its way to the cloud: the sensor forward carries it as "alarmId"), "sensor",
//     "event" (of the first wet report), "sinceMs" and "lastMs" (the hub's own clock), "reports",
//     "state" ("active", or "cleared" once the same sensor sent its all-clear: an alarm's name
//     ending in "_off" or ".off", or saying "clear" or "inactive"), and when cleared "clearedMs"
//     and "clearedBy". One sensor holds one
//     active flood; a cleared one stays listed 24 h (at most 16). All clear: no "active" flood.
//   closes: each valve the hub is closing or lately closed: "devId", "kind" ("flood", "volume_cap"
//     or "manual"), "alarmId" (a flood close's flood), "state" ("asked": sent, not yet confirmed;
//     "retrying": refused, failed or unconfirmed, sent again; "confirmed"; "failed": given up
//     after 30 min), "attempts", "firstMs", "lastMs" (the latest command), "nextTryMs" (asked and
//     retrying; a flood close at least every 15 s), "lastError" (why the latest command was not
//     taken), "doneMs" (confirmed and failed). An outcome stays until the valve's next close, an
//     accepted open of it, or 24 h.
// Floods and unconfirmed closes outlive a restart. While a flood is active an open is refused 409
// unless its ValveReq says "deliberate":true; the hub's own follow-up runs never start then.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/api_reply.hpp"
#include "hub/api/http_server.hpp"
#include "hub/api/member_keys.hpp"
#include "hub/valves/flood_alarms.hpp"
#include "hub/valves/valve_state.hpp"

namespace hub {

struct HubContext;

inline constexpr std::uint64_t linktap_state_default_wait_secs = 0;
inline constexpr std::uint64_t linktap_state_max_wait_secs = 60;

// Past its gate of control access or above: a ValveReq body, then the valve command.
boost::asio::awaitable<ApiReply> valve_endpoint(HubContext& ctx, const MemberIdentity& member, const std::string& body);

// {"rev":…,"valves":[…]}: one object per valve with its id as "devId" and each param as a text
// member (a param named devId replaces the id; of repeated names the later counts).
nlohmann::json linktap_state_json(std::uint64_t rev, const std::vector<std::pair<std::string, ReportParams>>& valves);

// The same with the hub's floods and closes ("floods", "closes").
nlohmann::json linktap_state_json(std::uint64_t rev, const std::vector<std::pair<std::string, ReportParams>>& valves,
                                  const FloodBook& floods, const std::map<std::string, CloseRecord>& closes);

// Any valid member key may read the valve state, whatever its role. Ends its wait early when
// `caller_gone` (if given) is notified.
boost::asio::awaitable<HttpResponse> route_linktap_state(HubContext& ctx, const HttpHeaders& headers,
                                                         std::string_view query, Notify* caller_gone = nullptr);

}  // namespace hub
