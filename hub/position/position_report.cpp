#include "hub/position/position_report.hpp"

#include <algorithm>

#include <string>

#include "hub/core/numbers.hpp"

namespace hub {
namespace {

// A fix older than this no longer says where the boat is.
constexpr double fresh_fix_s = 90;

}  // namespace

ReportParams position_report_json(const AnchorWatchState& state, std::int64_t now_ms) {
  ReportParams params;
  if (!state.last_fix) {
    params.emplace_back("fixValid", "0");
    params.emplace_back("unreliable", "1");
  } else {
    // The clock may have gone back since the judgement: that counts as no time at all.
    const double since_ms =
        now_ms > state.judged_at ? static_cast<double>(now_ms) - static_cast<double>(state.judged_at) : 0.0;
    const double age = since_ms / 1000 + state.last_fix->age;
    const bool stale = age > fresh_fix_s;
    const NmeaFix& fix = state.last_fix->fix;
    params.emplace_back("fixValid", stale ? "0" : "1");
    if (fix.sats) params.emplace_back("sats", std::to_string(*fix.sats));
    if (fix.hdop) params.emplace_back("hdop", format_fixed(*fix.hdop, 1));
    params.emplace_back("fixAgeS", rounded_whole_text(age));
    if (state.inside != Inside::unknown) params.emplace_back("inside", state.inside == Inside::inside ? "1" : "0");
    if (state.distance) params.emplace_back("distFromCenterM", rounded_whole_text(*state.distance));
    params.emplace_back("unreliable", stale || state.unreliable ? "1" : "0");
  }
  params.emplace_back("streak", std::to_string(std::max(state.anchor_streak, state.zone_streak)));
  params.emplace_back("anchorsig", std::to_string(state.sig));
  return params;
}

}  // namespace hub
