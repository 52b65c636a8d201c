/*
 * Checks both conversions from dish messages to hub views, and the outage cause names through the
 * status view. Most tests are tables of inputs with expected results, with a label printed when a
 * row fails. The remaining ones build a single answer and look at how absent, false and unusable
 * fields come out next to filled ones. Each test builds its own answers, so the tests share no
 * mutable state.
 */
#include "hub/routers/dish_view.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace hub {
namespace {

using dish::DishGetStatusResponse;

// Both constants stand for figures that a float can carry but a view must not show, so the
// expected member is absent.
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();

// Both arguments are passed on as optionals, so a test can leave out the fraction and still set
// the flag, or the reverse.
DishGetStatusResponse with_obstruction(std::optional<float> fraction, std::optional<bool> now = {}) {
  DishGetStatusResponse status;
  status.obstruction_stats = dish::DishObstructionStats{
      .fraction_obstructed = fraction, .valid_s = {}, .currently_obstructed = now, .time_obstructed = {}};
  return status;
}

TEST(DishStatusView, FiguresAreRoundedToOneDecimal) {
  // Each call starts from an empty answer and sets at most one field, so a row cannot be
  // influenced by another figure.
  const auto view = [](auto fill) {
    DishGetStatusResponse status;
    fill(status);
    return dish_status_view(status);
  };
  // The member pointer lets one table check different figures. The ties pin rounding away from
  // zero: latency 31.25 becomes 312.5, then 313 and 31.3, while -0.25 becomes -2.5, then -3 and
  // -0.3. Signal quality is the figure with a clamp, so a loss of 1.5 stays 150 percent.
  const struct {
    const char* name;
    DishView result;
    std::optional<double> DishView::*member;
    std::optional<double> expected;
  } cases[] = {
      {"obstruction 0.0123", dish_status_view(with_obstruction(0.0123F)), &DishView::obstructionPct, 1.2},
      {"obstruction 0.0125 (float just above)", dish_status_view(with_obstruction(0.0125F)), &DishView::obstructionPct,
       1.3},
      {"obstruction 0.5", dish_status_view(with_obstruction(0.5F)), &DishView::obstructionPct, 50.0},
      {"obstruction 2 is not clamped", dish_status_view(with_obstruction(2.0F)), &DishView::obstructionPct, 200.0},
      {"obstruction infinite", dish_status_view(with_obstruction(inf_f)), &DishView::obstructionPct, std::nullopt},
      {"down 12,345,678", view([](auto& s) { s.downlink_throughput_bps = 12'345'678.0F; }), &DishView::downMbps, 12.3},
      {"down 50,000", view([](auto& s) { s.downlink_throughput_bps = 50'000.0F; }), &DishView::downMbps, 0.1},
      {"down 49,999", view([](auto& s) { s.downlink_throughput_bps = 49'999.0F; }), &DishView::downMbps, 0.0},
      {"up 2,960,000", view([](auto& s) { s.uplink_throughput_bps = 2'960'000.0F; }), &DishView::upMbps, 3.0},
      {"up -150,000", view([](auto& s) { s.uplink_throughput_bps = -150'000.0F; }), &DishView::upMbps, -0.2},
      {"signal 1.2 clamps to 1", view([](auto& s) { s.signal_quality = 1.2F; }), &DishView::signalPct, 100.0},
      {"signal -0.3 clamps to 0", view([](auto& s) { s.signal_quality = -0.3F; }), &DishView::signalPct, 0.0},
      {"signal 0.876", view([](auto& s) { s.signal_quality = 0.876F; }), &DishView::signalPct, 87.6},
      {"signal NaN", view([](auto& s) { s.signal_quality = nan_f; }), &DishView::signalPct, std::nullopt},
      {"loss 1.5 is not clamped", view([](auto& s) { s.pop_ping_drop_rate = 1.5F; }), &DishView::lossPct, 150.0},
      {"loss 0.004", view([](auto& s) { s.pop_ping_drop_rate = 0.004F; }), &DishView::lossPct, 0.4},
      {"latency 31.25", view([](auto& s) { s.pop_ping_latency_ms = 31.25F; }), &DishView::latencyMs, 31.3},
      {"latency -0.25", view([](auto& s) { s.pop_ping_latency_ms = -0.25F; }), &DishView::latencyMs, -0.3},
      {"latency NaN", view([](auto& s) { s.pop_ping_latency_ms = nan_f; }), &DishView::latencyMs, std::nullopt},
      {"latency absent", view([](auto&) {}), &DishView::latencyMs, std::nullopt},
  };
  // Exact comparison of doubles works here because a whole number divided by 10 gives the same
  // double as the literal, as 123 / 10 does for 12.3.
  for (const auto& c : cases) EXPECT_EQ(c.result.*c.member, c.expected) << c.name;
}

TEST(DishStatusView, NanLatencyLeavesTheOtherMembersFilled) {
  DishGetStatusResponse status;
  status.pop_ping_latency_ms = nan_f;
  status.pop_ping_drop_rate = 0.01F;
  status.device_state = dish::DeviceState{.uptime_s = 3600};
  status.stow_requested = false;
  const auto view = dish_status_view(status);
  EXPECT_FALSE(view.latencyMs);
  EXPECT_EQ(view.lossPct, 1.0);
  EXPECT_EQ(view.uptimeS, 3600u);
  // A reported false has to arrive as false, which differs from an absent value.
  EXPECT_EQ(view.stowRequested, false);
}

// Cause 12 is named "unknown" by the table itself, while 0, 15 and -4 lie outside it; in each case
// the number is passed on unchanged. The durations pin truncation, 999'999 ns giving 0 ms and
// 1'000'000 ns giving 1 ms, and the largest unsigned value checks that the result still fits a
// signed integer.
TEST(DishStatusView, OutageCauseNamesAndDuration) {
  const struct {
    std::optional<std::int32_t> cause;
    std::optional<std::uint64_t> duration_ns;
    std::string name;
    std::int32_t number;
    std::optional<std::int64_t> duration_ms;
  } cases[] = {
      {3, 150'000'000'000, "thermal shutdown", 3, 150'000},
      {1, {}, "booting", 1, {}},
      {8, 999'999, "no pings", 8, 0},
      {14, 1'000'000, "RF inhibited", 14, 1},
      {13, {}, "sky search", 13, {}},
      {12, {}, "unknown", 12, {}},
      {0, {}, "unknown", 0, {}},
      {15, {}, "unknown", 15, {}},
      {-4, {}, "unknown", -4, {}},
      {{}, 5'000'000, "unknown", 0, 5},
      {6, UINT64_MAX, "obstructed", 6, static_cast<std::int64_t>(UINT64_MAX / 1'000'000)},
  };
  for (const auto& c : cases) {
    DishGetStatusResponse status;
    status.outage =
        dish::DishOutage{.cause = c.cause, .start_timestamp_ns = {}, .duration_ns = c.duration_ns, .did_switch = {}};
    const auto view = dish_status_view(status);
    // The flag is expected in every row, including the one whose outage has no cause.
    EXPECT_TRUE(view.outage_active);
    EXPECT_EQ(view.outage, c.name) << c.name;
    EXPECT_EQ(view.outage_cause, c.number) << c.name;
    EXPECT_EQ(view.outage_duration_ms, c.duration_ms) << c.name;
  }
}

// The first answer sets the last flag before the first one and still expects table order. The flag
// set to false and those left absent must add no name.
TEST(DishStatusView, AlertsAreNamedInFieldOrder) {
  DishGetStatusResponse status;
  status.alerts = dish::DishAlerts{};
  status.alerts->no_ethernet_link = true;
  status.alerts->is_heating = false;
  status.alerts->motors_stuck = true;
  EXPECT_EQ(dish_status_view(status).alerts, (std::vector<std::string>{"motors stuck", "no ethernet link"}));

  dish::DishAlerts all;
  // A new alert belongs both in this list and in the expected names below, since a flag left out
  // here stays unset and its name goes unchecked.
  for (auto* flag : {&all.motors_stuck, &all.thermal_shutdown, &all.thermal_throttle, &all.unexpected_location,
                     &all.mast_not_near_vertical, &all.slow_ethernet_speeds, &all.install_pending, &all.is_heating,
                     &all.power_supply_thermal_throttle, &all.is_power_save_idle, &all.low_motor_current,
                     &all.lower_signal_than_predicted, &all.slow_ethernet_speeds_100, &all.obstruction_map_reset,
                     &all.dish_water_detected, &all.router_water_detected, &all.no_ethernet_link})
    *flag = true;
  status.alerts = all;
  EXPECT_EQ(dish_status_view(status).alerts,
            (std::vector<std::string>{
                "motors stuck", "thermal shutdown", "thermal throttle", "unexpected location", "mast not near vertical",
                "slow ethernet", "install pending", "heating", "power supply thermal throttle", "power-save idle",
                "low motor current", "lower signal than predicted", "ethernet at 100 Mbps", "obstruction map reset",
                "water detected in the dish", "water detected in the router", "no ethernet link"}));
}

TEST(DishStatusView, PresenceFollowsTheAnswer) {
  // The comparison covers all members of the view, so an empty answer must leave each of them at
  // its default.
  EXPECT_EQ(dish_status_view({}), DishView{});

  // The two obstruction members are independent: without a fraction the percentage is absent, yet
  // the flag still arrives.
  const auto stats_without_fraction = dish_status_view(with_obstruction(std::nullopt, false));
  EXPECT_FALSE(stats_without_fraction.obstructionPct);
  EXPECT_EQ(stats_without_fraction.obstructed, false);

  // Here the parts are present but mostly empty, which must not invent values: a device state
  // without an uptime gives no uptime, and an alerts part without flags gives an empty list.
  DishGetStatusResponse status;
  status.gps_stats = dish::DishGpsStats{.gps_valid = true, .gps_sats = {}};
  status.alerts = dish::DishAlerts{};
  status.device_state = dish::DeviceState{};
  const auto view = dish_status_view(status);
  EXPECT_EQ(view.gpsValid, true);
  EXPECT_FALSE(view.gpsSats);
  EXPECT_TRUE(view.alerts.empty());
  EXPECT_FALSE(view.uptimeS);
  EXPECT_FALSE(view.outage_active);
  EXPECT_FALSE(view.outage);
  EXPECT_EQ(view.outage_cause, 0);
}

// U+3000 is a space outside ASCII, so the second row passes only if trimming knows Unicode
// whitespace. Blank text then counts as absent, which leaves the bare "Starlink" as the model. The
// country code in the first row has no place in the view.
TEST(DishModelText, ModelFirmwareAndSerialAreTrimmed) {
  const struct {
    dish::DeviceInfo info;
    ModelView view;
  } cases[] = {
      {{.id = " ut0123 ", .hardware_version = "  rev4_prod1\t", .software_version = "2026.11.1", .country_code = "NO"},
       {.model = "Starlink rev4_prod1", .firmware = "2026.11.1", .mac = {}, .serial = "ut0123"}},
      {{.id = "   ", .hardware_version = " \u3000 ", .software_version = "", .country_code = {}},
       {.model = "Starlink", .firmware = {}, .mac = {}, .serial = {}}},
      {{}, {.model = "Starlink", .firmware = {}, .mac = {}, .serial = {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(dish_model_text(c.info), c.view) << c.view.model.value_or("");
}

}  // namespace
}  // namespace hub
