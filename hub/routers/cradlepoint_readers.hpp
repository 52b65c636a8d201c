#pragma once

// What the hub reads from a Cradlepoint router's answers: the envelope ({"success", "data",
// "reason"}), the WAN devices (uplink and modem), product and firmware facts, the cellular WAN
// rule's APN, GPS support; and the two guards of the raw read: the path check and the masking of
// secret-looking values. Pure functions: readers never fail, and what they cannot read is absent.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/net/router_json.hpp"
#include "hub/routers/router_reading.hpp"

namespace hub {

// A refusal reason shown as JSON is cut to this many characters, then "…".
inline constexpr std::size_t cradlepoint_reason_chars = 300;

// The payload of an answer, or the router's refusal; the refusal's JSON form is masked like a
// raw read before it is shown.
Unwrapped unwrap_cradlepoint_answer(const nlohmann::json& answer);

enum class WanDeviceState { connected, down, undetermined };

WanDeviceState wan_device_state(const nlohmann::json& device);
std::optional<std::string> wan_device_ip(const nlohmann::json& device);

// The devices of a "/api/status/wan/devices" payload that are modems, in name order.
std::vector<const nlohmann::json*> modem_devices(const nlohmann::json& payload);

std::optional<WanView> read_wan_type(const nlohmann::json& payload);
std::optional<ModemView> read_cellular_diagnostics(const nlohmann::json& payload);

// "/api/status/product_info" and, when it was read, "/api/status/fw_info".
std::optional<ModelView> read_product_info(const nlohmann::json& product, const nlohmann::json* firmware);
std::string version_from_parts(const nlohmann::json& firmware);

// 1 to 7 for a rule of the cellular modem, none for any other rule.
std::optional<int> cellular_rule_score(const nlohmann::json& rule);
// The cellular rule of "/api/config/wan/rules2": its position in the array and its APN.
std::optional<std::pair<std::size_t, ApnView>> read_apn_rule(const nlohmann::json& payload);

// "yes" when "/api/status/gps" holds a fix object with a latitude, else "unknown".
GpsSupport cradlepoint_gps_support(const nlohmann::json& payload);

// The raw read's path, trimmed, or the refusal.
struct CheckedPath {
  std::string path;
  std::optional<std::string> refusal;
};
CheckedPath check_read_path(std::string_view path);

// Member names that hold a secret contain one of these (compared lower-cased); a member named
// exactly "key" does too.
std::span<const std::string_view> secret_key_words();
bool is_secret_member_name(std::string_view name);

inline constexpr std::string_view secret_mask = "\u2022\u2022\u2022";

// Masks, in place, every value held under a secret-looking member name.
void redact_router_json(nlohmann::json& value);

}  // namespace hub
