/*
 * Answers a valve command and a long poll of the valves' state. A command body becomes a ValveReq
 * and goes to run_valve_command with the member's uid and role; a failure on either step becomes
 * an error reply with its own status. The state poll checks the key, waits on the valve revision,
 * then copies valves, floods and closes out of the shared context and builds the JSON from those
 * copies, holding none of the three locks by then.
 */
#include "hub/api/valve_routes.hpp"

#include <fmt/format.h>

#include "hub/api/json_replies.hpp"
#include "hub/api/live_position.hpp"
#include "hub/core/json_record.hpp"
#include "hub/state/hub_context.hpp"
#include "hub/valves/valve_commands.hpp"

namespace hub {
using Json = nlohmann::json;

boost::asio::awaitable<ApiReply> valve_endpoint(HubContext& ctx, const MemberIdentity& member,
                                                const std::string& body) {
  const auto request = parse_json_body<ValveReq>(body);
  if (!request) co_return api_error_reply(422, fmt::format("invalid JSON body: {}", request.error()));
  const ValveCaller caller{member.uid, member.role};
  const auto done = co_await run_valve_command(ctx, *request, caller);
  if (!done) co_return api_error_reply(done.error().status, done.error().text);
  co_return json_reply_value(Json{{"ok", true}});
}

Json linktap_state_json(std::uint64_t rev, const std::vector<std::pair<std::string, ReportParams>>& valves) {
  Json list = Json::array();
  for (const auto& [id, params] : valves) {
    Json valve = Json::object();
    valve["devId"] = id;
    for (const auto& [key, value] : params) valve[key] = value;
    list.push_back(std::move(valve));
  }
  return Json{{"rev", rev}, {"valves", std::move(list)}};
}

Json linktap_state_json(std::uint64_t rev, const std::vector<std::pair<std::string, ReportParams>>& valves,
                        const FloodBook& floods, const std::map<std::string, CloseRecord>& closes) {
  Json out = linktap_state_json(rev, valves);
  out["floods"] = flood_views(floods);
  out["closes"] = close_views(closes, floods);
  return out;
}

boost::asio::awaitable<HttpResponse> route_linktap_state(HubContext& ctx, const HttpHeaders& headers,
                                                         std::string_view query, Notify* caller_gone) {
  // The key is checked before the query, so a bad key gets 401 even when the query is unreadable
  // too.
  const auto member = co_await authenticate_member_key(ctx, headers);
  if (!member) co_return api_reply_response(api_error_reply(401, "a member key is required"));
  const auto asked = read_long_poll_query(query);
  if (!asked) co_return api_reply_response(api_error_reply(400, "the query string could not be read"));
  const auto wait = long_poll_wait(asked->wait, linktap_state_default_wait_secs, linktap_state_max_wait_secs);
  // The wait ends before the first lock is taken, and rev is fixed before the copies. A change
  // landing in between may show up under the older rev; the next poll with that rev then answers
  // at once instead of missing it.
  const auto rev = co_await wait_for_revision(ctx.valve_state_changed, asked->since, wait, {}, caller_gone);
  std::vector<std::pair<std::string, ReportParams>> valves;
  {
    auto state = co_await ctx.valve_state.lock();
    // With no valve state built yet the list stays empty, and the reply says "valves":[].
    if (*state) valves = valve_states_sorted(**state);
  }
  // One lock after the other, each only for its copy.
  FloodBook floods;
  {
    auto held = co_await ctx.floods.lock();
    // Pruning comes before the copy, so the floods and closes views are built from the same pruned
    // book.
    prune_flood_book(*held, ctx.wall_now());
    floods = *held;
  }
  std::map<std::string, CloseRecord> closes;
  {
    auto held = co_await ctx.close_records.lock();
    closes = *held;
  }
  co_return api_reply_response(json_reply_value(linktap_state_json(rev, valves, floods, closes)));
}

}  // namespace hub
