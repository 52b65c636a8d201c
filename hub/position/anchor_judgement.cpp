#include "hub/position/anchor_judgement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hub/core/numbers.hpp"

namespace hub {
namespace {

constexpr double earth_diameter_m = 12'742'000.0;
constexpr double radians_per_degree = 0.017453292519943295;

// Two fixes in a row beyond the circle or the warn ring start a drag, two within end it; the zone
// has its own count.
constexpr std::uint32_t ring_streak = 2;
constexpr std::uint32_t underway_start_streak = 2;
constexpr double underway_start_kn = 1.5;
constexpr double moving_distance_m = 50.0;
constexpr double at_rest_kn = 0.5;
constexpr double at_rest_radius_m = 25.0;
constexpr std::int64_t at_rest_ms = 300'000;
constexpr std::int64_t underway_sample_gap_ms = 299'999;
constexpr double sample_move_m = 50.0;

void bump(std::uint32_t& streak) {
  if (streak < std::numeric_limits<std::uint32_t>::max()) ++streak;
}

// now - then without overflow; a clock that went back gives a negative span.
std::int64_t elapsed_ms(std::int64_t now, std::int64_t then) {
  std::int64_t span = 0;
  if (__builtin_sub_overflow(now, then, &span)) {
    return now < then ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
  }
  return span;
}

double distance_to(const GeoPoint& from, const NmeaFix& fix) {
  return distance_m(from.lat, from.lon, fix.lat, fix.lon);
}

// One alarm boundary: a reliable fix beyond it counts; back inside clears the count and the alarm.
// Returns true when this fix raises the alarm.
bool count_boundary(bool beyond, std::uint32_t& streak, bool& alerted, std::uint32_t threshold) {
  if (!beyond) {
    streak = 0;
    alerted = false;
    return false;
  }
  bump(streak);
  if (streak >= threshold && !alerted) {
    alerted = true;
    return true;
  }
  return false;
}

enum class RingChange { none, raised, ended };

// One ring of the anchor watch (the circle or its warn ring) judged by a trusted fix, as the front
// end judges it too: one fix beyond the radius by more than its accuracy, or two in a row beyond it,
// start a drag; one fix within it by more than its accuracy, or two in a row within it, end one. The
// accuracy never carries a fix across the radius itself, so a fix outside never counts as back inside.
RingChange step_ring(std::uint32_t& outside, std::uint32_t& inside, bool& dragging, double d, double slack,
                     double radius) {
  const bool beyond = d > radius;
  if (beyond) {
    bump(outside);
    inside = 0;
  } else {
    bump(inside);
    outside = 0;
  }
  if (!dragging && ((beyond && d > radius + slack) || outside >= ring_streak)) {
    dragging = true;
    return RingChange::raised;
  }
  if (dragging && ((!beyond && d + slack <= radius) || inside >= ring_streak)) {
    dragging = false;
    return RingChange::ended;
  }
  return RingChange::none;
}

}  // namespace

double distance_m(double lat1, double lon1, double lat2, double lon2) {
  const double p1 = lat1 * radians_per_degree;
  const double p2 = lat2 * radians_per_degree;
  const double dp = (lat2 - lat1) * radians_per_degree;
  const double dl = (lon2 - lon1) * radians_per_degree;
  const double sp = std::sin(dp / 2);
  const double sl = std::sin(dl / 2);
  double a = sp * sp + std::cos(p1) * std::cos(p2) * sl * sl;
  a = std::min(a, 1.0);
  return earth_diameter_m * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::string rounded_whole_text(double value) {
  return std::to_string(saturating_cast<std::int64_t>(std::round(value)));
}

ReportParams watch_event_params(double distance, double limit, const NmeaFix& fix) {
  return {
      {"dist", rounded_whole_text(distance)},
      {"limit", rounded_whole_text(limit)},
      {"lat", format_fixed(fix.lat, 6)},
      {"lon", format_fixed(fix.lon, 6)},
  };
}

void push_anchor_event(std::vector<WatchEvent>& events, WatchEvent event) {
  events.push_back(std::move(event));
}

void apply_watch_signature(AnchorWatchState& state, bool anchor_armed, std::uint64_t sig) {
  state.anchor_armed = anchor_armed;
  if (sig == state.sig) return;
  if (state.sig != 0 && sig == 0) state.disarm_pending = true;
  state.sig = sig;
  state.anchor_streak = 0;
  state.anchor_inside_streak = 0;
  state.warn_streak = 0;
  state.warn_inside_streak = 0;
  state.zone_streak = 0;
  state.anchor_alerted = false;
  state.warn_alerted = false;
  state.zone_alerted = false;
}

JudgeOutcome judge_anchor_fix(AnchorWatchState& state, const std::optional<AnchorWatchSettings>& settings,
                              const JudgedFix& judged, std::int64_t now_ms, bool lease_live) {
  JudgeOutcome out;
  const NmeaFix& fix = judged.fix;
  apply_watch_signature(state, settings && settings->anchor_armed, settings ? settings->sig : 0);

  // A stale fix says nothing about where the boat is now; the window follows the sampling pace.
  double window_s = 180;
  if (state.anchor_armed || state.underway) window_s = settings ? 3.0 * static_cast<double>(settings->sampleSec) : 90;
  // A fix without a usable position (a reader let not-a-number through) says nothing either; judged
  // as it is, it would count as back inside and clear a dragging anchor's streak.
  const bool unreliable = (fix.hdop && *fix.hdop > 5) || (fix.sats && *fix.sats < 4) || judged.age > window_s ||
                          !std::isfinite(fix.lat) || !std::isfinite(fix.lon);

  // The fix's own accuracy is its slack: alone, a fix raises or ends a drag only beyond it, and the
  // zone's boundary is widened by it. A negative, unreadable or infinite accuracy counts as none:
  // infinite slack would count every fix as well inside and end a drag.
  const double slack = fix.acc && std::isfinite(*fix.acc) && *fix.acc > 0 ? *fix.acc : 0.0;

  std::optional<double> distance;
  Inside inside = Inside::unknown;
  bool anchor_far = false;

  const bool anchor_armed = settings && settings->anchor_armed;
  if (anchor_armed) {
    const double d = distance_m(settings->lat, settings->lon, fix.lat, fix.lon);
    if (!unreliable) {
      const RingChange circle =
          step_ring(state.anchor_streak, state.anchor_inside_streak, state.anchor_alerted, d, slack, settings->radiusM);
      if (circle == RingChange::raised) {
        push_anchor_event(out.events, {"anchor.motion", watch_event_params(d, settings->radiusM, fix)});
      }
      // The warn ring is judged only while the circle holds; meanwhile it keeps its counts.
      if (!state.anchor_alerted && settings->warnM > 0 &&
          step_ring(state.warn_streak, state.warn_inside_streak, state.warn_alerted, d, slack, settings->warnM) ==
              RingChange::raised) {
        push_anchor_event(out.events, {"anchor.warn.motion", watch_event_params(d, settings->warnM, fix)});
      }
    }
    anchor_far = state.anchor_alerted;
    distance = d;
    inside = slack + settings->radiusM >= d ? Inside::inside : Inside::outside;
  }

  if (settings && settings->zone_armed) {
    const double dz = distance_m(settings->zoneCy, settings->zoneCx, fix.lat, fix.lon);
    const bool beyond = dz > slack + settings->zoneR;
    if (!unreliable && count_boundary(beyond, state.zone_streak, state.zone_alerted, settings->zoneStreak)) {
      push_anchor_event(out.events, {"zone.motion", watch_event_params(dz, settings->zoneR, fix)});
    }
    if (!anchor_armed) {
      distance = dz;
      inside = slack + settings->zoneR >= dz ? Inside::inside : Inside::outside;
    }
  }

  if (unreliable) {
    state.underway_streak = 0;
    state.stop_reference.reset();
  } else if (state.underway) {
    if (fix.sogKn && *fix.sogKn >= at_rest_kn) {
      state.stop_reference.reset();
    } else if (!state.stop_reference) {
      state.stop_reference = StopReference{now_ms, {fix.lat, fix.lon}};
    } else if (const double dr = distance_to(state.stop_reference->at, fix); dr < at_rest_radius_m) {
      if (elapsed_ms(now_ms, state.stop_reference->at_ms) >= at_rest_ms) {
        state.underway = false;
        state.stop_reference.reset();
        out.underway_change = UnderwayChange::stopped;
      }
    } else if (dr >= at_rest_radius_m) {
      state.stop_reference = StopReference{now_ms, {fix.lat, fix.lon}};
    }
  } else {
    const bool moving =
        (fix.sogKn && *fix.sogKn >= underway_start_kn) ||
        (state.last_sample_position && distance_to(*state.last_sample_position, fix) >= moving_distance_m);
    if (!moving) {
      state.underway_streak = 0;
    } else {
      bump(state.underway_streak);
      if (state.underway_streak >= underway_start_streak) {
        state.underway = true;
        state.underway_streak = 0;
        state.stop_reference.reset();
        out.underway_change = UnderwayChange::started;
      }
    }
  }

  if (lease_live) {
    out.sample = true;
  } else if (state.disarm_pending) {
    state.disarm_pending = false;
    out.sample = true;
  } else if (out.underway_change != UnderwayChange::none) {
    state.last_sample_underway = state.underway;
    state.last_sample_time = now_ms;
    out.sample = true;
  } else if (state.underway) {
    if (!state.last_sample_underway || elapsed_ms(now_ms, state.last_sample_time) > underway_sample_gap_ms) {
      state.last_sample_underway = true;
      state.last_sample_time = now_ms;
      out.sample = true;
    } else {
      out.sample = state.anchor_armed && anchor_far;
    }
  } else if (state.anchor_armed) {
    out.sample = anchor_far;
  } else if (!state.last_sample_position) {
    out.sample = true;
  } else {
    const double d2 = distance_to(*state.last_sample_position, fix);
    out.sample = d2 >= sample_move_m && d2 > 2 * slack;
  }

  state.last_fix = judged;
  state.distance = distance;
  state.inside = inside;
  state.unreliable = unreliable;
  state.judged_at = now_ms;
  return out;
}

}  // namespace hub
