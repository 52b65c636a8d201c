#pragma once

// Report items as they leave the hub: the limits every item is cut to, the batch body and the
// batch call's address, the redacted debug copy of a post, and the builders of the standard items.
// Pure code: no lock, clock, log or network.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "hub/cloud/report_item.hpp"

namespace hub {

inline constexpr std::size_t report_id_max_bytes = 64;
inline constexpr std::size_t param_key_max_bytes = 64;
inline constexpr std::size_t param_value_max_bytes = 256;
inline constexpr std::size_t batch_max_params = 24;

enum class BatchKind { keyframe, delta };
std::string_view batch_kind_text(BatchKind kind);

// The longest prefix of at most `max_bytes` bytes that ends on a character boundary.
std::string truncate_utf8(std::string_view text, std::size_t max_bytes);

struct SanitizedItem {
  ReportItem item;
  std::size_t dropped = 0;  // distinct keys beyond batch_max_params
};

// Drops params with an empty or over-long key or an empty value, cuts long values, keeps at most
// batch_max_params keys and cuts device and event.
SanitizedItem sanitize_report_item(const ReportItem& item);

// [{"device":…,"event":…,"params":{…}}, …], each item cleaned first.
nlohmann::json encode_batch_items(const std::vector<ReportItem>& items);

// {"agent":{"av":…,"tier":"hub"},"boot":…,"items":[…],"kind":…,"ok":[],"seq":…,"v":1}; seq only
// when given.
nlohmann::json encode_report_batch(BatchKind kind, std::optional<std::uint64_t> seq, std::string_view boot,
                                   const std::vector<ReportItem>& items, std::string_view version);

// The batch call under `api_base` with vid, device, t, ack (when not empty), anchorsig, relay=1
// and autoupd=1; or the URL parser's error.
std::expected<std::string, std::string> batch_query(std::string_view api_base, std::string_view vid,
                                                    std::string_view device_id, std::string_view token,
                                                    const std::optional<std::string>& ack, std::uint64_t anchor_sig);

// Whether a param or query key names something secret: "k", "t", or a name holding token,
// secret, password, passwd, psk, apikey, api_key or auth (ASCII case ignored).
bool is_secret_key(std::string_view key);

// "batch debug: POST {url} {body}" with every secret query value and item param hidden.
std::string log_batch_debug(std::string_view url, const nlohmann::json& body);

// The compact JSON text the hub sends.
std::string compact_json(const nlohmann::json& value);

ReportItem hub_status_item(std::string_view device, std::string_view name, std::string_view version,
                           std::string_view platform, const std::optional<std::string>& update,
                           std::uint64_t anchor_sig);

ReportItem gps_heartbeat_item(std::string_view device, const std::vector<std::pair<std::string, std::string>>& params);

// The params without the per-WAN traffic counters ("wanKb_…").
ReportParamMap filter_modem_params(const ReportParamMap& params);

// A router's reading; wanKb_cellular is added when the cellular traffic is not 0.
ReportItem modem_measurement_item(std::string_view device, const ReportParamMap& params, std::uint64_t cellular_kb);

ReportItem linktap_measurement_item(std::string_view valve_id,
                                    const std::vector<std::pair<std::string, std::string>>& params);

// Without a live watch, radio readings lose their detail params.
ReportItem strip_measurement_detail(ReportItem item, bool keep_detail);

}  // namespace hub
