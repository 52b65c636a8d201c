#pragma once

// The dish's status answer as the figures the hub shows and reports for a Starlink router
// (percentages, Mbit/s, milliseconds with one decimal, names for the outage cause and alerts),
// and its device information as the router's model view.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hub/routers/dish_messages.hpp"

namespace hub {

// Every member may be absent except `alerts` and `outage_active`. The members after `gpsSats` are
// never written: they feed the uplink rule of the router poll.
struct DishView {
  std::optional<std::uint64_t> uptimeS;
  std::optional<double> obstructionPct;
  std::optional<bool> obstructed;
  std::optional<std::string> outage;  // the cause name of the current outage
  std::optional<double> latencyMs;
  std::optional<double> lossPct;
  std::optional<double> downMbps;
  std::optional<double> upMbps;
  std::optional<double> signalPct;
  std::vector<std::string> alerts;
  std::optional<bool> stowRequested;
  std::optional<bool> gpsValid;
  std::optional<std::uint32_t> gpsSats;

  bool outage_active = false;     // the answer reported an outage
  std::int32_t outage_cause = 0;  // its cause number, 0 when it has none
  std::optional<std::int64_t> outage_duration_ms;
  std::optional<std::int64_t> outage_since_ms;  // when the hub first saw it; the poll settles it

  friend bool operator==(const DishView&, const DishView&) = default;
};

// A router's identity, as every managed router has one.
struct ModelView {
  std::optional<std::string> model;
  std::optional<std::string> firmware;
  std::optional<std::string> mac;
  std::optional<std::string> serial;

  friend bool operator==(const ModelView&, const ModelView&) = default;
};

// The outage cause's name: "booting" for 1 up to "RF inhibited" for 14, else "unknown".
std::string dish_outage_cause_name(std::optional<std::int32_t> cause);

DishView dish_status_view(const dish::DishGetStatusResponse& status);

// The model is "Starlink" with the trimmed hardware version behind it when there is one; the
// dish tells no MAC.
ModelView dish_model_text(const dish::DeviceInfo& info);

}  // namespace hub
