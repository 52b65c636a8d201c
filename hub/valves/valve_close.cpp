#include "hub/valves/valve_close.hpp"

#include <string>

#include <fmt/format.h>

#include "hub/core/hub_log.hpp"
#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

boost::asio::awaitable<bool> record_valve_command(ValvesContext& ctx, std::string_view dev_id, CloseKind kind) {
  const std::string key = normalize_dev_id(dev_id);
  const std::int64_t now_ms = ctx.wall_now();
  {
    auto records = co_await ctx.close_records.lock();
    if (const auto it = records->find(key); it != records->end()) {
      const CloseRecord& held = it->second;
      if (kind == CloseKind::flood && held.kind != CloseKind::flood) {
        log_line(fmt::format("linktap: {} - FLOOD close takes over the {} close in flight", key,
                             close_kind_name(held.kind)));
      } else {
        log_line(fmt::format("linktap: {} - a {} close is already in flight (attempt {}) - not sending a second cmd 7",
                             key, close_kind_name(held.kind), held.attempts));
        co_return false;
      }
    }
    (*records)[key] = CloseRecord{now_ms, now_ms, 1, kind, false};
  }
  auto state = co_await ctx.valve_state.lock();
  if (*state) mark_valve_close_kind(**state, key, run_end_of_close(kind));
  co_return true;
}

}  // namespace hub
