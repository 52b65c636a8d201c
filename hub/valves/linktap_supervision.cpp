/*
 * Watches over the LinkTap valves in an endless loop of sweeps. Closes carried over from before
 * the start are sent first; each sweep then reads the configuration, brings the valve state in
 * line with it, polls the valves and follows up the unconfirmed closes. The valve state, close
 * records and flood outcomes are shared through ValvesContext, and their locks are released before
 * a gateway exchange. A decision on a close record is therefore made on a copy and claimed against
 * the held record before it is acted on. Reports are queued along the way, and their sending
 * starts at the end of the sweep.
 */
#include "hub/valves/linktap_supervision.hpp"

#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/this_coro.hpp>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/valves/linktap_client.hpp"
#include "hub/valves/linktap_discovery.hpp"
#include "hub/valves/valve_close.hpp"
#include "hub/valves/valve_status.hpp"
#include "hub/valves/valve_status_apply.hpp"
#include "hub/valves/valves_context.hpp"

namespace hub {
namespace asio = boost::asio;
using Json = nlohmann::json;

namespace {

// A resend raises `attempts` and an alert sets `alerted`, so a copy taken before either no longer
// matches the held record.
bool same_record(const CloseRecord& a, const CloseRecord& b) {
  return a.first_issue_ms == b.first_issue_ms && a.last_issue_ms == b.last_issue_ms && a.attempts == b.attempts &&
         a.kind == b.kind && a.alerted == b.alerted;
}

bool linktap_configured(const LinkTapConfig& config) {
  return !config.host.empty() && !config.gwId.empty() && !config.devIds.empty();
}

// The status object of a status reply: its first "dev_stat" entry, or the reply itself.
const Json& status_object(const Json& reply) {
  // The result refers into `reply`, which must outlive it. An empty "dev_stat" array falls back to
  // the whole reply, as front() needs an element.
  if (reply.is_object()) {
    if (const auto it = reply.find("dev_stat"); it != reply.end() && it->is_array() && !it->empty()) {
      return it->front();
    }
  }
  return reply;
}

ReportItem close_report(const std::string& id, std::string event, const CloseRecord& record, std::int64_t now_ms) {
  return ReportItem{fmt::format("lt_{}", id), std::move(event), close_alert_params(record, now_ms)};
}

}  // namespace

// A compare-and-swap on one close record: it changes the record only while it still equals the
// copy the caller decided on. A replacement is stored in its place, none erases it. False means
// the record was changed or removed during one of the caller's awaits, and the caller must drop
// its step; going on would act on an outdated record.
asio::awaitable<bool> claim_close_alert(ValvesContext& ctx, const std::string& dev_id, const CloseRecord& expected,
                                        std::optional<CloseRecord> replacement) {
  auto records = co_await ctx.close_records.lock();
  const auto it = records->find(dev_id);
  if (it == records->end() || !same_record(it->second, expected)) co_return false;
  if (replacement) {
    it->second = *replacement;
  } else {
    records->erase(it);
  }
  co_return true;
}

// The sleeps on real timers. The supervisor sleeps only through this pair, so its pauses can be
// driven by other functions.
SupervisionSleeps SupervisionSleeps::timers() {
  return SupervisionSleeps{
      [](std::chrono::milliseconds delay, Notify& wake) { return sleep_or_wake_for(delay, wake); },
      [](std::chrono::milliseconds delay) { return sleep_for(delay); },
  };
}

LinkTapSupervisor::LinkTapSupervisor(ValvesContext& ctx, SupervisionSleeps sleeps)
    : ctx_(ctx), sleeps_(std::move(sleeps)) {}

// Loads the stored configuration and tries to fill its gaps from the network. When discovery or
// adoption yields nothing, the configuration is returned with its gaps, and sync_state then treats
// it as not configured.
asio::awaitable<HubConfig> LinkTapSupervisor::read_configuration() {
  HubConfig config = load_hub_config(ctx_.state_base);
  // Discovery runs again in every sweep while no host is stored; nothing marks it as tried.
  if (config.linktap.host.empty()) {
    if (auto found = co_await discover_linktap_gateway(ctx_)) config = std::move(*found);
  }
  if (!config.linktap.host.empty() && (config.linktap.gwId.empty() || config.linktap.devIds.empty())) {
    // A host given without its gateway's id or valves (the app passes the address it found): the
    // gateway itself is asked for them. The ids taken away from the host the hub watches withdraw
    // the configuration instead.
    bool watched = false;
    {
      auto state = co_await ctx_.valve_state.lock();
      watched = *state && (*state)->gateway.host == config.linktap.host;
    }
    if (!watched) {
      if (auto adopted = co_await adopt_configured_gateway(ctx_)) config = std::move(*adopted);
    }
  }
  co_return config;
}

// Returns whether host, gateway id and valve ids are all present. A state that matches the
// configuration is left alone, an incomplete configuration drops it, and otherwise a newly built
// state replaces it whole. The log text is kept in `line` and written after the lock is released.
asio::awaitable<bool> LinkTapSupervisor::sync_state(const HubConfig& config) {
  const LinkTapConfig& linktap = config.linktap;
  const bool configured = linktap_configured(linktap);
  std::optional<std::string> line;
  bool rebuild = false;
  {
    auto state = co_await ctx_.valve_state.lock();
    rebuild = configured && !(*state && linktap_state_matches(**state, linktap));
    if (!configured && *state) {
      line = "linktap: the LinkTap configuration was withdrawn - valve supervision stops";
      state->reset();
    }
  }
  if (rebuild) {
    auto fresh = new_linktap_state({linktap.host, linktap.gwId}, linktap.devIds, supervision_default_profile);
    // The unit is read before the state is put in place, so nobody acts on a state whose unit is
    // not known yet, but without the lock: a flood's closes never wait on a gateway that stalls.
    fresh.unit = co_await read_volume_unit(fresh.gateway, &ctx_.gateway_names);
    line = fmt::format("linktap: watching {} valve(s) via {} (unit {})", fresh.valves.size(), linktap.host,
                       volume_unit_text(fresh.unit));
    auto state = co_await ctx_.valve_state.lock();
    *state = std::move(fresh);
  }
  if (line) log_line(*line);
  co_return configured;
}

// Polls the valves one after another and then judges once whether the gateway is present. The
// gateway and ids are copied first, because the lock must not be held across the exchanges.
asio::awaitable<void> LinkTapSupervisor::status_pass() {
  GatewayAddress gateway;
  std::vector<std::string> ids;
  {
    auto state = co_await ctx_.valve_state.lock();
    if (!*state) co_return;
    gateway = (*state)->gateway;
    for (const auto& [id, valve] : (*state)->valves) ids.push_back(id);
  }
  // Presence belongs to one gateway id at one host. When either changes, the history starts
  // afresh, so the new gateway is not judged by the old one's silence.
  if (auto key = fmt::format("{}@{}", gateway.gw_id, gateway.host); key != presence_key_) {
    presence_key_ = std::move(key);
    presence_ = {};
  }

  // None until a valve was asked, false while no exchange got an answer, true from the first
  // answer on. If the first valve's exchange fails and the second is refused with "ret":5, the
  // gateway counts as present.
  std::optional<bool> answered;
  for (const auto& id : ids) {
    const auto reply = co_await linktap_gateway_post(ctx_, gateway, status_command(gateway, id));
    // A refusal is an answer too: the gateway is there.
    if (!answered.value_or(false)) answered = reply.ok || reply.ret.has_value();
    if (!reply.ok) continue;
    const std::int64_t now_ms = ctx_.wall_now();
    StatusOutcome outcome;
    {
      // The lock was free during the exchange, so the state is checked again; without one the
      // outcome keeps its default.
      auto state = co_await ctx_.valve_state.lock();
      if (*state) outcome = valve_status_report(**state, id, status_object(reply.json), now_ms);
    }
    const bool appended = co_await apply_valve_status(ctx_, id, std::move(outcome));
    reports_waiting_ = reports_waiting_ || appended;
  }
  // With no valve to ask, nothing was learned about the gateway and its presence stays as it was.
  if (!answered) co_return;

  auto step = gateway_presence_event(presence_, gateway.host, gateway.gw_id, *answered, ctx_.wall_now());
  presence_ = step.presence;
  if (step.report) {
    log_line(fmt::format("linktap: gateway {} - {}", gateway.host, step.report->event));
    co_await report_event(std::move(*step.report));
  }
}

// Goes through a copy of the close records, since the held map may change while the exchanges run;
// claim_close_alert catches a copy that has become outdated. Returns the shortest wait among the
// closes still open, or none when no record needs another look.
asio::awaitable<std::optional<std::chrono::milliseconds>> LinkTapSupervisor::supervise_closes() {
  std::map<std::string, CloseRecord> records;
  {
    auto held = co_await ctx_.close_records.lock();
    records = *held;
  }
  if (records.empty()) co_return std::nullopt;

  std::optional<GatewayAddress> gateway;
  {
    auto state = co_await ctx_.valve_state.lock();
    if (*state) gateway = (*state)->gateway;
  }
  // The state may be gone while closes are still open. Host and gateway id are enough to send a
  // close, so the configuration is used even if it lists no valves.
  if (!gateway) {
    const auto linktap = load_hub_config(ctx_.state_base).linktap;
    if (!linktap.host.empty() && !linktap.gwId.empty()) gateway = GatewayAddress{linktap.host, linktap.gwId};
  }
  if (!gateway) {
    // With nobody to send to, the records can be neither confirmed nor retried, so they are
    // dropped instead of being carried into each later sweep.
    log_line(fmt::format("linktap: {} unconfirmed close(s) but no gateway is configured any more", records.size()));
    {
      auto held = co_await ctx_.close_records.lock();
      held->clear();
    }
    co_await note_alarm_change(ctx_);
    co_return std::nullopt;
  }

  std::optional<std::chrono::milliseconds> soonest;
  for (auto& [id, record] : records) {
    const auto wait = co_await supervise_close(*gateway, id, record);
    if (wait && (!soonest || *wait < *soonest)) soonest = wait;
  }
  co_return soonest;
}

// One close record: confirmed, or alerted, given up or sent again as its age says. The record's
// wait, or none when the valve needs no further sweep for it.
asio::awaitable<std::optional<std::chrono::milliseconds>> LinkTapSupervisor::supervise_close(
    const GatewayAddress& gateway, const std::string& id, CloseRecord record) {
  const auto status = co_await linktap_gateway_post(ctx_, gateway, status_command(gateway, id));
  // A failed exchange has no JSON, which reads as an unknown valve state.
  const auto watering = read_is_watering(status.json);
  const std::int64_t now_ms = ctx_.wall_now();
  // A wall clock set back would make the age negative; it then counts as 0.
  const std::int64_t elapsed = std::max<std::int64_t>(now_ms - record.first_issue_ms, 0);
  const std::int64_t secs = elapsed / 1000;
  const auto kind = close_kind_name(record.kind);

  // Only a reported false confirms the close. True and an unknown state both go on to the age
  // checks below.
  if (watering == false) {
    // The record is erased before the outcome is kept, so a task that lost the claim writes no
    // second outcome or report.
    if (!co_await claim_close_alert(ctx_, id, record, std::nullopt)) co_return std::nullopt;
    co_await keep_outcome(id, record, true, now_ms);
    log_line(fmt::format("linktap: {} - the valve reports CLOSED ({} close confirmed after {} attempt(s))", id, kind,
                         record.attempts));
    if (record.alerted) {
      log_line(fmt::format("linktap: {} - ...which corrects the alert sent at {}s; telling the owner", id,
                           ClosePolicy::alert_after_ms / 1000));
      co_await report_event(close_report(id, "linktap.valve.close_confirmed_late", record, now_ms));
    }
    co_return std::nullopt;
  }

  // The flag is stored before the report is queued, so later sweeps find it set and do not alert
  // again.
  if (!record.alerted && elapsed >= ClosePolicy::alert_after_ms) {
    CloseRecord alerted = record;
    alerted.alerted = true;
    if (!co_await claim_close_alert(ctx_, id, record, alerted)) co_return std::nullopt;
    // The held record now has the flag set; the claims further down compare against it and would
    // fail with the old copy.
    record = alerted;
    co_await note_alarm_change(ctx_);
    log_line(fmt::format(
        "linktap: {} - close STILL not confirmed after {}s ({} attempts, {} close) - telling the owner; retries "
        "continue to {}s",
        id, secs, record.attempts, kind, ClosePolicy::give_up_after_ms / 1000));
    co_await report_event(close_report(id, "linktap.valve.close_unconfirmed", record, now_ms));
  }

  // Stands after the alert, so a record already past both limits when first seen is still alerted
  // before it is given up.
  if (elapsed >= ClosePolicy::give_up_after_ms) {
    if (!co_await claim_close_alert(ctx_, id, record, std::nullopt)) co_return std::nullopt;
    co_await keep_outcome(id, record, false, now_ms);
    log_line(fmt::format(
        "linktap: {} - GAVE UP closing the valve after {} attempt(s) over {}s ({} close) - the owner was told at {}s",
        id, record.attempts, secs, kind, ClosePolicy::alert_after_ms / 1000));
    bool rearmed = false;
    {
      auto state = co_await ctx_.valve_state.lock();
      if (*state) rearmed = rearm_volume_cutoff(**state, id);
    }
    if (rearmed) log_line(fmt::format("linktap: {} - the volume cutoff is armed again for this run", id));
    co_return std::nullopt;
  }

  // The offset is measured from the first issue, not from the last attempt, and depends on how
  // many attempts were made.
  if (elapsed < close_retry_offset_ms(record.attempts, record.kind)) co_return close_record_wait(record, now_ms);
  const auto next = co_await resend_close(gateway, id, record, now_ms);
  if (!next) co_return std::nullopt;
  co_return close_record_wait(*next, now_ms);
}

// Counts the attempt in the held record before sending cmd 7: a record with 0 attempts is claimed
// as 1 and then posted. A lost claim sends nothing and returns none. Otherwise the new record is
// returned even if the gateway refused, so the caller can work out the next wait.
asio::awaitable<std::optional<CloseRecord>> LinkTapSupervisor::resend_close(const GatewayAddress& gateway,
                                                                            const std::string& id,
                                                                            const CloseRecord& record,
                                                                            std::int64_t now_ms) {
  CloseRecord next = record;
  next.last_issue_ms = now_ms;
  next.attempts = record.attempts + 1;
  if (!co_await claim_close_alert(ctx_, id, record, next)) co_return std::nullopt;
  co_await note_alarm_change(ctx_);
  const auto reply = co_await linktap_gateway_post(ctx_, gateway, close_command(gateway, id));
  // Whole seconds, rounded down: a first issue at 10,000 ms and a time of 47,500 ms give 37.
  const std::int64_t secs = std::max<std::int64_t>(now_ms - record.first_issue_ms, 0) / 1000;
  if (record.attempts == 0) {
    log_line(
        fmt::format("linktap: {} - a {} close carried over from before the hub started - sending cmd 7 - "
                    "gateway {}",
                    id, close_kind_name(record.kind), reply.ok ? "took it" : "refused it"));
  } else {
    log_line(fmt::format("linktap: {} - close not confirmed after {}s, re-issuing cmd 7 (attempt {}) - gateway {}", id,
                         secs, next.attempts, reply.ok ? "took it" : "refused it"));
  }
  co_await note_close_result(ctx_, id, next.first_issue_ms, next.attempts, reply);
  co_return next;
}

// Stores the end of a close under its valve id, replacing an earlier outcome of the same valve.
// Both callers have claimed the record away before they come here.
asio::awaitable<void> LinkTapSupervisor::keep_outcome(const std::string& id, const CloseRecord& record, bool confirmed,
                                                      std::int64_t now_ms) {
  {
    auto floods = co_await ctx_.floods.lock();
    floods->closed[id] = CloseOutcome{record.kind,           record.alarm_id,      confirmed, record.attempts,
                                      record.first_issue_ms, record.last_issue_ms, now_ms};
  }
  co_await note_alarm_change(ctx_);
}

// Sends the closes that have no attempt yet, ahead of the first sweep, which would do discovery
// and status polls before reaching them. Records with attempts behind them are left to the sweeps
// and their retry times.
asio::awaitable<void> LinkTapSupervisor::send_carried_closes() {
  std::map<std::string, CloseRecord> carried;
  {
    auto held = co_await ctx_.close_records.lock();
    for (const auto& [id, record] : *held) {
      if (record.attempts == 0) carried.emplace(id, record);
    }
  }
  if (carried.empty()) co_return;
  const auto linktap = load_hub_config(ctx_.state_base).linktap;
  // Without a gateway the first sweep clears them, as it would any close.
  if (linktap.host.empty() || linktap.gwId.empty()) co_return;
  const GatewayAddress gateway{linktap.host, linktap.gwId};
  for (const auto& [id, record] : carried) {
    const auto next = co_await resend_close(gateway, id, record, ctx_.wall_now());
    static_cast<void>(next);  // the sweeps go on from the record it left
  }
}

// Queues the report without posting it; the flag makes the running sweep start the sender at its
// end.
asio::awaitable<void> LinkTapSupervisor::report_event(ReportItem item) {
  request_checkin(ctx_);
  co_await push_report_backlog(ctx_, std::move(item));
  reports_waiting_ = true;
}

asio::awaitable<std::chrono::milliseconds> LinkTapSupervisor::sweep() {
  const HubConfig config = co_await read_configuration();
  const bool configured = co_await sync_state(config);
  if (configured) co_await status_pass();
  // Runs even when the configuration is incomplete, because closes may still be open after it was
  // withdrawn.
  const auto close_wait = co_await supervise_closes();
  // The sweep's reports go out only now, when every stop and close retry of the sweep has been
  // sent, and on a task of their own: a post may take as long as its time limit while the cloud is
  // away, and the next close retry is not to wait for it.
  if (std::exchange(reports_waiting_, false)) start_report_sender(ctx_, co_await asio::this_coro::executor);
  // Stands as the upper wait when there is no valve state to ask for a handover.
  std::uint64_t handover_secs = wake_max_secs;
  {
    auto state = co_await ctx_.valve_state.lock();
    if (*state) handover_secs = handover_wake_secs(**state, ctx_.wall_now());
  }
  co_return linktap_wake_delay(close_wait, handover_secs);
}

asio::awaitable<void> LinkTapSupervisor::pause(std::chrono::milliseconds delay) {
  // Awaited into a local first: g++ 12 miscompiles a co_await in a condition whose branch awaits.
  const WaitOutcome outcome = co_await sleeps_.sleep_or_wake(delay, ctx_.linktap_wake);
  // After a wake the sweep still waits for wake_settle; a pause that ran its full time adds
  // nothing.
  if (outcome == WaitOutcome::woken) co_await sleeps_.sleep(wake_settle);
}

// The coroutine holds its own shared pointer, which keeps the context alive for the supervisor's
// reference to it.
asio::awaitable<void> linktap_loop(std::shared_ptr<ValvesContext> ctx) {
  LinkTapSupervisor supervisor(*ctx);
  co_await supervisor.send_carried_closes();
  for (;;) {
    const auto delay = co_await supervisor.sweep();
    co_await supervisor.pause(delay);
  }
}

}  // namespace hub
