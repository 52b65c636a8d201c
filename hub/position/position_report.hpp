#pragma once

// What the watch heartbeat tells the cloud about one position device: whether its fix is fresh,
// how far it lies from the watch centre, the current alarm streak and the signature held.

#include <cstdint>

#include "hub/position/anchor_judgement.hpp"

namespace hub {

// The params of a "gps.heartbeat" report item for one device's state at `now_ms`.
ReportParams position_report_json(const AnchorWatchState& state, std::int64_t now_ms);

}  // namespace hub
