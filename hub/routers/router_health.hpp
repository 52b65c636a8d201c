#pragma once

// A managed router's health as the cloud gets it: an ordered list of name/value texts made from
// its latest reading, with the marks `up`, `upSrc` and `reason`; the unread form that stands in
// for a router that cannot be read; the tests for an uplink that is down or that changed; and the
// cross-vendor rule that tells a failure of the hub's own network from failures of the routers.
// Plain functions: they lock nothing, log nothing and cannot fail.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hub/cloud/modem_report.hpp"
#include "hub/cloud/report_item.hpp"
#include "hub/routers/router_poll_rules.hpp"  // RouterPassOutcome
#include "hub/routers/router_reading.hpp"

namespace hub {

using HealthParams = ReportParams;

// A measured value: an integer when whole (saturating at the signed 64-bit range), else rounded
// to one decimal.
std::string health_number(double value);

// "hub-" and the hub's version: the reporting agent.
std::string health_agent();

// The list of the reading's kind (cellular, dish or WAN only) with the two GPS pairs after it;
// none for a reading with neither a modem nor a WAN view.
std::optional<HealthParams> reading_params(const RouterReading& reading);

// The kinds' own lists. `cellular_kb` adds `wanKb_cellular` at the end when not 0.
HealthParams cellular_params(const ModemView& modem, const std::optional<WanView>& wan,
                             const std::optional<ModelView>& model, std::uint64_t cellular_kb = 0);
HealthParams dish_params(const DishView& dish, const WanView& wan, const std::optional<ModelView>& model);
HealthParams wan_params(const WanView& wan, const std::optional<ModelView>& model);

// `model` and `fw` when known, then `av`.
HealthParams router_identity_params(const RouterReading& reading);

// "unreachable", "timeout" or "unreadable" for the three failures the cloud knows by code; any
// other text trimmed and cut to 60 characters ("…" last).
std::string short_reason(std::string_view error);

// The unread form: the last stored list (or the identity when none) marked `upSrc` "unread" and
// carrying the trimmed reason.
HealthParams mark_reading_unread(const std::optional<HealthParams>& last, std::string_view reason,
                                 const HealthParams& identity);

// A router that reports its uplink down, with the dish's outage duration when it has one.
struct UplinkDown {
  std::optional<std::int64_t> outage_ms;
};
std::optional<UplinkDown> uplink_reported_down(const std::optional<HealthParams>& params,
                                               std::optional<std::int64_t> outage_ms);

bool uplink_changed(const std::optional<UplinkState>& previous, const HealthParams& params);

// The words of the poll's uplink line: "up", "down" or "unread"; the first `wan` or "?".
std::string_view uplink_state_word(const std::optional<HealthParams>& params);
std::string uplink_wan_word(const std::optional<HealthParams>& params);

// Two or more distinct trimmed, non-empty vendor texts.
bool spans_several_vendors(std::span<const std::string> vendors);

// Whether the failures of one pass span vendors, and per outcome whether it is processed (false:
// a failure held under the cross-vendor rule).
struct RouterFlags {
  bool spans = false;
  std::vector<bool> process;
};
RouterFlags router_flag_list(std::span<const RouterPassOutcome> outcomes);

}  // namespace hub
