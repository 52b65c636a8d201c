#pragma once

// The position a Cradlepoint router tells in its "/api/status/gps" answer. The router operations,
// the status read and the position source poll all read it here.
// The twin of app/web/routers/drivers/cradlepoint.ts's GPS reader: the same payloads give the
// same position, tested from common/testdata/cradlepoint_position.json.

#include <optional>

#include <nlohmann/json.hpp>

#include "hub/position/nmea_fix.hpp"

namespace hub {

// The whole answer envelope or its `data` payload alike: decimal degrees (`latitude`/`lat`,
// `longitude`/`lon`/`lng`) or degree, minute and second objects, with an optional `accuracy`.
// None when the answer holds no usable position. Never fails.
std::optional<NmeaFix> read_location_json(const nlohmann::json& answer);

// An object with `degree` (required), `minute` and `second` as degrees; the sign is the degree's.
std::optional<double> dms_to_degrees(const nlohmann::json& value);

}  // namespace hub
