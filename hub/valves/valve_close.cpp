/*
 * Keeps one record per valve for a close under way and lets it decide whether another command may
 * go out. A caller records the close, sends it only when told to, then reports the gateway's reply
 * against the same record. Records change under their lock, which is released before the pages are
 * woken and the save is made.
 */
#include "hub/valves/valve_close.hpp"

#include <string>

#include <fmt/format.h>

#include "hub/core/hub_log.hpp"
#include "hub/valves/linktap_protocol.hpp"
#include "hub/valves/valve_state.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {

namespace {

// Succeeds without writing, so a context that does not override save_alarms holds its records in
// memory only.
boost::asio::awaitable<std::expected<void, std::string>> kept_in_memory() {
  co_return std::expected<void, std::string>{};
}

}  // namespace

// Not a coroutine itself, nor its override: g++ 12 breaks a virtual coroutine called through a
// thunk (the contexts' virtual base needs one).
boost::asio::awaitable<std::expected<void, std::string>> ValvesContext::save_alarms() {
  return kept_in_memory();
}

boost::asio::awaitable<bool> record_close_intent(ValvesContext& ctx, std::string_view dev_id, CloseKind kind,
                                                 std::string_view alarm_id) {
  const std::string key = normalize_dev_id(dev_id);
  const std::int64_t now_ms = ctx.wall_now();
  {
    auto records = co_await ctx.close_records.lock();
    if (const auto it = records->find(key); it != records->end()) {
      const CloseRecord& held = it->second;
      // Only a flood close over one of another kind gets past this check; flood over flood is
      // turned down like other repeats.
      if (kind == CloseKind::flood && held.kind != CloseKind::flood) {
        log_line(fmt::format("linktap: {} - FLOOD close takes over the {} close in flight", key,
                             close_kind_name(held.kind)));
      } else {
        log_line(fmt::format("linktap: {} - a {} close is already in flight (attempt {}) - not sending a second cmd 7",
                             key, close_kind_name(held.kind), held.attempts));
        co_return false;
      }
    }
    // A takeover starts over: a manual close at 1000 replaced by a flood close at 2000 leaves both
    // times at 2000 and one attempt.
    CloseRecord record{now_ms, now_ms, 1, kind, false};
    if (kind == CloseKind::flood) record.alarm_id = std::string(alarm_id);
    (*records)[key] = std::move(record);
  }
  {
    // A new close: the outcome of the one before it is history.
    auto floods = co_await ctx.floods.lock();
    floods->closed.erase(key);
  }
  auto state = co_await ctx.valve_state.lock();
  // Without a built valve state there is no run to mark, and the close still goes ahead.
  if (*state) mark_valve_close_kind(**state, key, run_end_of_close(kind));
  co_return true;
}

boost::asio::awaitable<bool> record_valve_command(ValvesContext& ctx, std::string_view dev_id, CloseKind kind) {
  const bool sending = co_await record_close_intent(ctx, dev_id, kind, std::string_view());
  if (sending) co_await note_alarm_change(ctx);
  co_return sending;
}

boost::asio::awaitable<void> note_close_result(ValvesContext& ctx, const std::string& dev_id,
                                               std::int64_t first_issue_ms, std::uint32_t attempts,
                                               const GatewayReply& reply) {
  const std::optional<std::string> error =
      reply.ok ? std::nullopt : std::optional<std::string>(reply.error.value_or("the gateway refused the command"));
  {
    auto records = co_await ctx.close_records.lock();
    const auto it = records->find(dev_id);
    // A late reply must not land on a newer record: one for the close of 1000 finds 2000 after a
    // takeover and is dropped. An unchanged error also stops here, which spares a save.
    if (it == records->end() || it->second.first_issue_ms != first_issue_ms || it->second.attempts != attempts ||
        it->second.last_error == error) {
      co_return;
    }
    it->second.last_error = error;
  }
  co_await note_alarm_change(ctx);
}

boost::asio::awaitable<std::expected<void, std::string>> commit_alarms(ValvesContext& ctx) {
  // Bumped before the save, so a slow or failed write does not keep the pages waiting.
  ctx.valve_state_changed.bump();
  auto saved = co_await ctx.save_alarms();
  if (!saved) {
    const std::string line = fmt::format("alarms: could not put the floods and closes on disk: {}", saved.error());
    ctx.log_repeats.note(line, 1, [line](std::size_t) { return line; });
  }
  co_return saved;
}

boost::asio::awaitable<void> note_alarm_change(ValvesContext& ctx) {
  // Named, not discarded: g++ 12 miscompiles a discarded co_await of a class-typed result.
  const auto saved = co_await commit_alarms(ctx);
  static_cast<void>(saved);
}

}  // namespace hub
