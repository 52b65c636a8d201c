/*
 * Works in two passes over one list of valves. The first picks the gateway and valve ids and
 * writes a flood close for them into the shared close records; the second posts those closes to
 * the gateway one by one. The FloodCloses value returned by the first pass is the input of the
 * second and shrinks on the way: a valve that record_close_intent declines drops out, and so does
 * one whose record has gone when its turn comes.
 */
#include "hub/valves/flood_shutoff.hpp"

#include <algorithm>
#include <cstddef>
#include <utility>

#include <fmt/format.h>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/valves/linktap_client.hpp"
#include "hub/valves/valve_close.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

namespace {

// The gateway and valves to close: the LinkTap state's, or the stored configuration's.
boost::asio::awaitable<std::optional<FloodCloses>> shutoff_target(ValvesContext& ctx) {
  {
    // The inner block limits the lock to the copy of gateway and ids, so the configuration is
    // loaded with the valve state unlocked.
    auto state = co_await ctx.valve_state.lock();
    if (*state) {
      FloodCloses target{(*state)->gateway, {}};
      for (const auto& [id, valve] : (*state)->valves) target.valves.push_back(id);
      co_return target;
    }
  }
  const HubConfig config = load_hub_config(ctx.state_base);
  FloodCloses target{{config.linktap.host, config.linktap.gwId}, {}};
  for (const auto& configured : config.linktap.devIds) {
    std::string id = normalize_dev_id(configured);
    // Compared after normalizing, so two spellings of one device id give one entry, and an entry
    // that normalizes to nothing is left out.
    if (!id.empty() && std::find(target.valves.begin(), target.valves.end(), id) == target.valves.end()) {
      target.valves.push_back(std::move(id));
    }
  }
  if (target.gateway.host.empty() || target.gateway.gw_id.empty() || target.valves.empty()) {
    log_line("linktap: FLOOD SHUTOFF requested but this hub has no gateway/valves configured");
    co_return std::nullopt;
  }
  log_line(
      fmt::format("linktap: FLOOD SHUTOFF - the valve state is not built yet; closing every valve of the "
                  "stored configuration ({} valve(s))",
                  target.valves.size()));
  co_return target;
}

}  // namespace

boost::asio::awaitable<std::optional<FloodCloses>> record_flood_closes(ValvesContext& ctx, std::string alarm_id) {
  auto target = co_await shutoff_target(ctx);
  if (!target) co_return std::nullopt;
  FloodCloses sending{target->gateway, {}};
  for (auto& id : target->valves) {
    // When every valve is declined, the result is an engaged optional with an empty list, which is
    // distinct from none, the answer for a hub without a target.
    if (co_await record_close_intent(ctx, id, CloseKind::flood, alarm_id)) sending.valves.push_back(std::move(id));
  }
  co_return sending;
}

boost::asio::awaitable<void> send_flood_closes(ValvesContext& ctx, FloodCloses closes) {
  std::vector<ReportItem> failures;
  for (const auto& id : closes.valves) {
    std::int64_t first_ms = 0;
    {
      // first_ms is copied out so that the records are unlocked during the gateway post, which can
      // take up to its time limit.
      auto records = co_await ctx.close_records.lock();
      const auto it = records->find(id);
      if (it == records->end()) continue;  // confirmed or dropped meanwhile
      first_ms = it->second.first_issue_ms;
    }
    const GatewayReply reply = co_await linktap_gateway_post(ctx, closes.gateway, close_command(closes.gateway, id));
    log_line(fmt::format("linktap: flood shutoff -> {} {}", id, reply.ok ? "command accepted" : "FAILED"));
    co_await note_close_result(ctx, id, first_ms, 1, reply);
    if (!reply.ok) {
      failures.push_back(ReportItem{
          fmt::format("lt_{}", id), "linktap.stop_failed", {{"error", reply.error.value_or("")}, {"cause", "flood"}}});
    }
  }
  ctx.linktap_wake.notify_one();
  // Only now the reports: a flush may wait on the cloud for as long as its own time limit.
  for (std::size_t i = 0; i < failures.size(); ++i) {
    // With three failures, items 0 and 1 go to the backlog and item 2 asks for the flush, so a
    // batch asks for one flush.
    if (i + 1 < failures.size()) {
      co_await push_report_backlog(ctx, std::move(failures[i]));
    } else {
      co_await request_report_flush(ctx, std::move(failures[i]));
    }
  }
}

}  // namespace hub
