#pragma once

// What the hub reads from a Peplink router's answers: the envelope ({"stat", "code", "message",
// "response"}), a lost session, the WAN connections, the modem, the device facts, the firmware
// and the position. Pure functions: they never fail, and what they cannot read is absent.
//
// Every reader but the envelope's accepts a whole answer or its payload alike: it steps into the
// `response` member when the value has one.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/net/router_json.hpp"
#include "hub/position/nmea_fix.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

enum class PeplinkLinkState { Up, Down, Unknown };

// The payload of an answer whose `stat` is "ok" (its `response`, or the whole answer without
// one); else the router's refusal, or why the answer is not one.
Unwrapped unwrap_peplink_answer(const nlohmann::json& answer);

// True when the answer says the session is lost: `stat` "fail" with `code` 401, or a `message`
// that speaks of authorisation, a login or the session.
bool peplink_answer_status(const nlohmann::json& answer);

// The WAN connections of a "/api/status.wan.connection" payload: first as its `order` names them,
// then the other object members in name order.
std::vector<const nlohmann::json*> peplink_wan_entries(const nlohmann::json& payload);

PeplinkLinkState peplink_link_state(const nlohmann::json& entry);

std::optional<WanView> read_peplink_wan_type(const nlohmann::json& value);
std::optional<ModemView> read_peplink_cellular(const nlohmann::json& value);
std::optional<ModelView> read_peplink_device_info(const nlohmann::json& value);
std::optional<std::string> read_peplink_firmware(const nlohmann::json& value);

// From the whole answer of "/api/info.location".
std::optional<NmeaFix> read_peplink_fix(const nlohmann::json& answer);
// The GPS switch (none when not a boolean) and the position.
std::pair<std::optional<bool>, std::optional<NmeaFix>> read_peplink_gps_state(const nlohmann::json& answer);
GpsSupport peplink_gps_support(const nlohmann::json& answer);

// The session cookie from the Set-Cookie values of a sign-in answer: each usable value's part
// before its first ";", trimmed, joined with "; ". Values holding other bytes than visible ASCII
// and tab are skipped, as are empty parts.
std::string peplink_cookie_text(const std::vector<std::string_view>& set_cookie_values);

}  // namespace hub
