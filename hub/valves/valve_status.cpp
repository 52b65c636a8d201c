/*
 * Turns one gateway status object into updates of a valve's live state and into report items.
 * valve_status_report drives it: read_status extracts and checks the numbers, cycle_state_update
 * decides whether the run began, ended or reached its cap, and the results go into the run, the
 * daily total and a possible follow-up. The measurement is built last, so that it shows the state
 * after those updates. Nothing is sent from here; the items and the request to stop go back to the
 * caller.
 */
#include "hub/valves/valve_status.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"

namespace hub {
using Json = nlohmann::json;

namespace {

// The largest volume a gateway reading is believed for, in the gateway's own unit.
constexpr double max_believed_volume = 100'000.0;

// The pointer leads into the status object and is valid only as long as that object. A member
// holding JSON null gives a non-null pointer; only a missing member or a status that is not an
// object gives nullptr.
const Json* member(const Json& status, const char* name) {
  if (!status.is_object()) return nullptr;
  const auto it = status.find(name);
  return it == status.end() ? nullptr : &*it;
}

// A JSON number of any kind as a double; anything else is not a number.
std::optional<double> number_member(const Json& status, const char* name) {
  const Json* value = member(status, name);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// A JSON number as a whole number: integers as they are (saturating), floats rounded half away
// from zero, then saturating; not a number gives 0.
std::optional<std::int64_t> whole_number_member(const Json& status, const char* name) {
  const Json* value = member(status, name);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  // Unsigned values are handled first because one above the signed maximum would not survive a
  // direct conversion to int64.
  if (value->is_number_unsigned()) {
    const auto n = value->get<std::uint64_t>();
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return n > max ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(n);
  }
  if (value->is_number_integer()) return value->get<std::int64_t>();
  return saturating_cast<std::int64_t>(std::round(value->get<double>()));
}

// Also used for the flow, where gallons per minute become litres per minute by the same factor.
double to_litres(double value, VolumeUnit unit) {
  return unit == VolumeUnit::litre ? value : value * litres_per_gallon;
}

std::string flag_text(bool flag) {
  return flag ? "1" : "0";
}

// Whole seconds from `start_ms` to `now_ms`, toward zero; never wraps.
std::int64_t elapsed_whole_secs(std::int64_t start_ms, std::int64_t now_ms) {
  std::int64_t diff = 0;
  // The builtin returns true on overflow; the result is then clamped to the end of the range that
  // matches the sign of the true difference.
  if (__builtin_sub_overflow(now_ms, start_ms, &diff)) {
    diff = now_ms < start_ms ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return diff / 1000;
}

// Whether a run that lasted `elapsed` seconds stopped more than the grace short of its plan.
// Signed throughout: a plan of 60 s or less is never cut short by a wrapped subtraction.
bool ended_early(std::int64_t elapsed, std::uint64_t duration_secs) {
  // With a grace of 60 s, a 600 s plan that stopped after 539 s ended early and one that stopped
  // after 540 s did not. A negative elapsed time is tested first, since the cast to unsigned would
  // turn it into a huge number.
  if (duration_secs > run_end_grace_secs) {
    return elapsed < 0 || static_cast<std::uint64_t>(elapsed) < duration_secs - run_end_grace_secs;
  }
  return elapsed < static_cast<std::int64_t>(duration_secs) - static_cast<std::int64_t>(run_end_grace_secs);
}

// The planned seconds left after `elapsed`, not below 0 (time before the start counts as none).
std::uint64_t planned_remaining(std::uint64_t duration_secs, std::int64_t elapsed) {
  if (elapsed <= 0) return duration_secs;
  const auto done = static_cast<std::uint64_t>(elapsed);
  return done >= duration_secs ? 0 : duration_secs - done;
}

StatusReading read_status(const Json& status, std::int64_t now_ms, VolumeUnit unit) {
  StatusReading reading;
  reading.now_ms = now_ms;
  const Json* watering = member(status, "is_watering");
  reading.watering = watering != nullptr && gateway_flag(*watering);
  // A volume that is missing, not positive or beyond the believed limit leaves volume_l at its
  // default. The limit is applied before the conversion, because it is in the gateway's unit.
  if (const auto volume = number_member(status, "volume");
      volume && std::isfinite(*volume) && *volume > 0 && *volume <= max_believed_volume) {
    reading.volume_l = to_litres(*volume, unit);
  }
  if (const auto remain = number_member(status, "remain_duration")) {
    reading.remain_secs = saturating_cast<std::uint64_t>(*remain);
    // Zero or less counts as unknown, so users of the reading fall back on the plan or the clock
    // instead of taking the run as finished.
    reading.remain_known = *remain > 0;
  }
  if (const auto speed = number_member(status, "speed"); speed && std::isfinite(*speed) && *speed > 0) {
    reading.flow_lpm = to_litres(*speed, unit);
  }
  return reading;
}

// Expects the valve already updated for this reading: a run that has just ended has phase none, so
// its mode, duration, cap and origin are left out.
ReportParams measurement_params(const Json& status, const StatusReading& reading, bool meters, const ValveLive& valve) {
  ReportParams params;
  params.emplace_back("watering", flag_text(reading.watering));
  params.emplace_back("vol_l", format_fixed(reading.volume_l, 2));
  params.emplace_back("meters", flag_text(meters));
  if (const auto battery = whole_number_member(status, "battery"))
    params.emplace_back("battery", fmt::to_string(*battery));
  if (const auto signal = whole_number_member(status, "signal")) params.emplace_back("signal", fmt::to_string(*signal));
  const std::pair<const char*, const char*> flags[] = {
      {"rf", "is_rf_linked"}, {"broken", "is_broken"}, {"leak", "is_leak"},
      {"clog", "is_clog"},    {"cutoff", "is_cutoff"},
  };
  for (const auto& [key, name] : flags) {
    // A flag the gateway did not send is omitted rather than reported as "0", which would claim
    // that the condition was checked.
    if (const Json* value = member(status, name)) params.emplace_back(key, flag_text(gateway_flag(*value)));
  }
  if (reading.watering) params.emplace_back("flow_lpm", format_fixed(reading.flow_lpm, 2));
  if (valve.daily) {
    params.emplace_back("day", valve.daily->day);
    params.emplace_back("day_vol_l", format_fixed(valve.daily->litres, 2));
  }
  const auto& run = valve.run;
  if (run.phase != RunPhase::none) {
    params.emplace_back("mode", std::string(run_mode_text(run.mode)));
    params.emplace_back("dur_s", fmt::to_string(run.duration_secs));
    params.emplace_back("cap_l", format_fixed(run.cap_l, 2));
    if (reading.remain_known) params.emplace_back("remain_s", fmt::to_string(reading.remain_secs));
    params.emplace_back("prov", run.adopted ? "adopted" : "hub");
  }
  return params;
}

ReportItem report_item(std::string_view id, std::string event, const ReportParams& params) {
  ReportItem item;
  item.device = fmt::format("lt_{}", id);
  item.event = std::move(event);
  // The item's map keeps one value per key: the last one, as for every reader of the params.
  for (const auto& [key, value] : params) item.params[key] = value;
  return item;
}

}  // namespace

// Works on a copy of the run and returns it, so the caller must store out.run for the step to take
// effect. Each call yields at most one of an ended run and a reached cap.
CycleUpdate cycle_state_update(const RunPlan& run, const StatusReading& reading, const ValveProfile& profile) {
  CycleUpdate out;
  out.run = run;
  auto& next = out.run;
  if (run.phase == RunPhase::none) {
    if (!reading.watering) return out;
    // Found watering: the hub follows a run it did not start. Its start is not reported.
    next = RunPlan{};
    next.start_ms = reading.now_ms;
    // The gateway's remaining time becomes the plan of an adopted run, counted from now; if it is
    // unknown or zero, the profile's duration stands in.
    next.duration_secs = reading.remain_known && reading.remain_secs != 0 ? reading.remain_secs : profile.duration_secs;
    next.cap_l = profile.cap_l;
    next.volume_l = reading.volume_l;
    next.mode = RunMode::normal;
    next.adopted = true;
    next.phase = RunPhase::running;
    return out;
  }

  // A reading without a usable volume keeps the last one, so a run that stops with the counter
  // back at zero still ends with its measured litres.
  if (reading.volume_l > 0) next.volume_l = reading.volume_l;
  if (!reading.watering) {
    // The first match decides: a reason recorded beforehand, then the cap, then an early stop of
    // unknown cause. A timer end is what remains, so a capped run that also lasted its full time
    // is reported as volume_cap.
    RunEndReason reason = RunEndReason::timer;
    if (next.end_reason) {
      reason = *next.end_reason;
    } else if (next.cap_l > 0 && next.volume_l >= next.cap_l) {
      reason = RunEndReason::volume_cap;
    } else if (ended_early(elapsed_whole_secs(next.start_ms, reading.now_ms), next.duration_secs)) {
      reason = RunEndReason::unknown;
    }
    out.ended = EndedRun{reading.now_ms, next.volume_l, reason, next.mode, next.adopted, next.resume_normal};
    next.phase = RunPhase::none;
    return out;
  }

  // Requiring an unset end reason makes the cap fire once per run: the reason set below blocks it
  // on later readings until rearm_volume_cutoff clears it.
  if (!next.end_reason && next.cap_l > 0) {
    double trigger = next.cap_l;
    // Stop a little early so that the water still flowing while the stop travels stays in the cap.
    if (std::isfinite(next.cap_l) && std::isfinite(reading.flow_lpm) && reading.flow_lpm > 0) {
      // At 12 L/min each second of lead takes 0.2 L off the trigger. The result is held at 0 or
      // above, so a strong flow against a small cap can trigger the stop at once.
      trigger = std::max(next.cap_l - reading.flow_lpm * cap_lead_secs / 60.0, 0.0);
    }
    if (next.volume_l >= trigger) {
      next.end_reason = RunEndReason::volume_cap;
      out.cap_reached = true;
    }
  }
  return out;
}

std::string utc_day_text(std::int64_t unix_ms) {
  using namespace std::chrono;
  // floor rounds toward the past, so a time before 1970 also gets its proper day: -1 ms falls on
  // 1969-12-31.
  const sys_days day = floor<days>(sys_time<milliseconds>(milliseconds(unix_ms)));
  const year_month_day ymd(day);
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()));
}

// A run counts in full on the day it ends, even if it began before midnight UTC. A washdown adds
// no litres but still moves the day on, so the first one of a new day leaves a total of 0.
DailyVolume add_daily_volume(const std::optional<DailyVolume>& previous, const EndedRun& ended) {
  DailyVolume out;
  out.day = utc_day_text(ended.end_ms);
  out.litres = previous && previous->day == out.day ? previous->litres : 0.0;
  if (ended.mode != RunMode::washdown) out.litres += ended.volume_l;
  return out;
}

StatusOutcome valve_status_report(LinkTapState& state, std::string_view dev_id, const Json& status,
                                  std::int64_t now_ms) {
  StatusOutcome outcome;
  const std::string id = normalize_dev_id(dev_id);
  const auto found = state.valves.find(id);
  if (found == state.valves.end()) return outcome;
  ValveLive& valve = found->second;
  const ValveProfile profile = find_valve_state(state, id);

  const Json* flm = member(status, "is_flm_plugin");
  const Json* volume = member(status, "volume");
  // A boolean "is_flm_plugin" decides by itself; otherwise a numeric volume is taken as a sign
  // that the valve meters.
  const bool meters = flm != nullptr && flm->is_boolean() ? flm->get<bool>() : volume != nullptr && volume->is_number();
  const bool meters_known_before = valve.meters.has_value();
  valve.meters = meters;

  const StatusReading reading = read_status(status, now_ms, state.unit);
  auto update = cycle_state_update(valve.run, reading, profile);
  valve.run = update.run;

  auto& run = valve.run;
  // Only a washdown the hub started qualifies, and not one with a recorded end reason, so a manual
  // or flood close does not lead to a handover. The phase changes below, so the handover is
  // planned once per run.
  if (run.phase == RunPhase::running && !run.end_reason && run.mode == RunMode::washdown && run.resume_normal &&
      !run.adopted) {
    const std::uint64_t remaining =
        reading.remain_known ? reading.remain_secs
                             : planned_remaining(run.duration_secs, elapsed_whole_secs(run.start_ms, now_ms));
    if (remaining <= washdown_handover_secs) {
      run.phase = RunPhase::handover_planned;
      valve.follow_up = FollowUpRun{"washdown handover", profile.duration_secs, profile.cap_l};
    }
  }

  if (const auto& ended = update.ended) {
    valve.daily = add_daily_volume(valve.daily, *ended);
    // Only a timer end starts a follow-up, so a run closed by hand, by a flood or by its cap is
    // not restarted. If the washdown had already planned a handover, this replaces it.
    if (ended->mode == RunMode::washdown && ended->resume_normal && ended->reason == RunEndReason::timer) {
      valve.follow_up = FollowUpRun{"washdown resume", profile.duration_secs, profile.cap_l};
    } else if (ended->mode == RunMode::normal && ended->reason == RunEndReason::timer && profile.auto_restart) {
      valve.follow_up = FollowUpRun{"auto-restart", profile.duration_secs, profile.cap_l};
    }
    const ReportParams change = {{"mode", std::string(run_mode_text(ended->mode))},
                                 {"reason", std::string(run_end_reason_text(ended->reason))},
                                 {"vol_l", format_fixed(ended->volume_l, 2)}};
    outcome.items.push_back(report_item(id, "linktap.cycle.change", change));
  }

  auto params = measurement_params(status, reading, meters, valve);
  outcome.items.push_back(report_item(id, "linktap.measurement", params));
  // Moved only after the report item has copied the params; moving them earlier would leave the
  // item empty.
  valve.last_params = std::move(params);

  // Logged only on the valve's first reading, because valve.meters has a value from then on.
  if (!meters && !meters_known_before) {
    log_line(fmt::format("linktap: {} does not meter flow - cycles are bounded by TIME only", id));
  }
  outcome.stop_for_cap = update.cap_reached;
  return outcome;
}

}  // namespace hub
