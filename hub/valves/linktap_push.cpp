/*
 * Tells whether a caller is the configured gateway, and applies the valve statuses that a push
 * carries. gateway_status_task turns the body into statuses by valve id, works out each outcome
 * under the valve state lock and acts on it once the lock is released. Reports gather during the
 * loop and are sent once after it.
 */
#include "hub/valves/linktap_push.hpp"

#include <utility>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/text.hpp"
#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valve_status.hpp"
#include "hub/valves/valve_status_apply.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {
namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

// An IPv4 address as an IPv6 socket may show it (::ffff:a.b.c.d) is that IPv4 address.
asio::ip::address unmapped(const asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

}  // namespace

bool is_gateway_peer(const GatewayNames& names, std::string_view configured_host, const asio::ip::address& peer) {
  // Without a colon, find gives npos and the whole text is the host; ":80" leaves an empty host,
  // which matches nobody.
  const std::string host(configured_host.substr(0, configured_host.find(':')));
  if (host.empty()) return false;
  const auto caller = unmapped(peer);
  boost::system::error_code parse_ec;
  const auto literal = asio::ip::make_address(host, parse_ec);
  // An address literal is settled here; only names go on to the known addresses.
  if (!parse_ec) return unmapped(literal) == caller;
  return names.known_peer(host, caller);
}

asio::awaitable<void> gateway_status_task(std::string body, std::shared_ptr<ValvesContext> ctx) {
  const auto statuses = status_objects_by_dev_id(read_dev_stats(body));
  body.clear();
  bool reports_waiting = false;
  for (const auto& [id, status] : statuses) {
    const std::int64_t now_ms = ctx->wall_now();
    StatusOutcome outcome;
    {
      // The lock ends with this block, before the outcome is applied. Without a valve state the
      // outcome keeps its default.
      auto state = co_await ctx->valve_state.lock();
      if (*state) outcome = valve_status_report(**state, id, status, now_ms);
    }
    const bool appended = co_await apply_valve_status(*ctx, id, std::move(outcome));
    reports_waiting = reports_waiting || appended;
  }
  // Every valve of the push had its stop before the cloud is asked to take the reports.
  if (reports_waiting) co_await send_queued_reports(*ctx);
}

bool push_from_gateway(ValvesContext& ctx, const asio::ip::address& peer) {
  return is_gateway_peer(ctx.gateway_names, load_hub_config(ctx.state_base).linktap.host, peer);
}

}  // namespace hub
