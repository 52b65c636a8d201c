/*
 * Binds each hub route to its body handling, role gate and handler, and implements handlers that
 * report status and logs or start background work. A handler takes its state from the HubContext
 * and answers through the json_reply functions. Refresh and watch share a pattern: a rule function
 * updates a timestamp in the context, and its result decides whether background work is woken, so
 * repeated calls cost little.
 */
#include "hub/api/hub_endpoints.hpp"

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/this_coro.hpp>

#include "common/utf8_text.hpp"
#include "hub/api/dispatcher.hpp"
#include "hub/api/hub_endpoint_rules.hpp"
#include "hub/api/json_replies.hpp"
#include "hub/api/status_snapshot.hpp"
#include "hub/cloud/self_update.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/request_bodies.hpp"
#include "hub/state/hub_context.hpp"

namespace hub {

namespace asio = boost::asio;

namespace {
constexpr std::size_t log_tail_lines = 300;
}  // namespace

// The update row alone carries two log formats whose {} takes the caller's role, one for the
// request and one for the refusal. With `ignored`, junk in the body cannot fail the call.
std::vector<HubEndpoint> hub_endpoint_rows() {
  return {
      {"GET",
       "/api/hub/status",
       RouteBody::ignored,
       {RoleRule::viewer, "reading the hub's status needs a member of this vessel"},
       endpoint_status},
      {"GET",
       "/api/hub/logs",
       RouteBody::ignored,
       {RoleRule::control_or_above, "reading the hub log needs control access or above"},
       endpoint_logs},
      {"POST",
       "/api/hub/config",
       RouteBody::read,
       {RoleRule::owner_or_coowner, "changing the hub's settings needs a co-owner or the owner"},
       endpoint_config},
      {"POST",
       "/api/hub/token",
       RouteBody::read,
       {RoleRule::owner_or_coowner, "rotating the hub's credential needs a co-owner or the owner"},
       endpoint_token},
      {"POST",
       "/api/hub/clear",
       RouteBody::ignored,
       {RoleRule::owner_or_coowner, "removing the hub needs a co-owner or the owner"},
       endpoint_clear},
      {"POST",
       "/api/hub/update",
       RouteBody::ignored,
       {RoleRule::owner_or_coowner, "updating the hub needs a co-owner or the owner",
        "hub: update requested by role '{}'", "hub: update REFUSED - role '{}' is not a co-owner or the owner"},
       endpoint_update},
      {"POST",
       "/api/hub/refresh",
       RouteBody::ignored,
       {RoleRule::member, "asking the hub to check in needs a member of this vessel"},
       endpoint_refresh},
      {"POST",
       "/api/hub/watch",
       RouteBody::read,
       {RoleRule::member, "watching the vessel needs a member of this vessel"},
       endpoint_watch},
  };
}

asio::awaitable<ApiReply> endpoint_status(HubContext& ctx, const MemberIdentity&, const std::string&) {
  const HubStatus status = co_await build_hub_status(ctx);
  co_return json_reply_status(status);
}

asio::awaitable<ApiReply> endpoint_logs(HubContext&, const MemberIdentity&, const std::string&) {
  const auto path = log_file_path();
  nlohmann::json reply = {
      {"lines", tail_log_lines(log_tail_lines)},
      {"path", path ? common::decode_utf8_lossy(path->string()) : std::string()},
  };
  co_return json_reply_value(reply);
}

asio::awaitable<ApiReply> endpoint_update(HubContext& ctx, const MemberIdentity&, const std::string&) {
  // Detached: the answer goes out at once and the outcome only shows in the log.
  asio::co_spawn(co_await asio::this_coro::executor, self_update_task(ctx.state_base), asio::detached);
  co_return json_reply_value({{"status", "update started"}});
}

asio::awaitable<ApiReply> endpoint_refresh(HubContext& ctx, const MemberIdentity&, const std::string&) {
  // The window runs from the last accepted call: after one at 0 ms, a call at 4999 ms is coalesced
  // and one at 5000 ms is accepted.
  const bool accepted = accept_refresh(ctx.last_refresh_ms, ctx.wall_now());
  if (accepted) request_checkin(ctx);
  auto reply = json_reply_value({{"coalesced", !accepted}, {"ok", true}});
  // json_reply_value answers 200, so the status is changed afterwards, for a coalesced call too.
  reply.status = 202;
  co_return reply;
}

asio::awaitable<ApiReply> endpoint_watch(HubContext& ctx, const MemberIdentity&, const std::string& body) {
  std::optional<double> lease_sec;
  // A blank body is a valid request and leaves the length unset, so watch_lease_ms picks its
  // default; other text has to parse.
  if (!is_blank_body(body)) {
    const auto req = parse_json_body<WatchReq>(body);
    if (!req) co_return invalid_body_reply(req.error());
    lease_sec = req->leaseSec;
  }
  const std::int64_t now = ctx.wall_now();
  const auto lease = raise_watch_lease(ctx.watch_lease_until_ms, now + watch_lease_ms(lease_sec));
  // `before` is the end stored until this call. At or below now, no lease was running, so this
  // call starts one and wakes the waiters; a running lease is only lengthened, without a log line.
  if (lease.before <= now) {
    log_line(fmt::format("telemetry: a member is watching - live until {}s from now", (lease.after - now) / 1000));
    request_checkin(ctx);
    wake_gps_poll(ctx);
    ctx.router_wake.notify_one();
    ctx.linktap_wake.notify_one();
  }
  // Answers the stored end, not the requested one: with 110 s left, asking for 30 s still returns
  // the end 110 s away.
  co_return json_reply_value({{"leaseUntil", lease.after}, {"ok", true}});
}

}  // namespace hub
