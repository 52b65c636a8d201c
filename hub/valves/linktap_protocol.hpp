#pragma once

// The LinkTap gateway's command objects and the reading of its replies. The gateway takes one
// JSON command per HTTP POST on /api.shtml and answers one JSON object, sometimes wrapped in an
// HTML page, with a numeric "ret" result. Nothing here touches the network.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace hub {

// The gateway as the hub knows it.
struct GatewayAddress {
  std::string host;   // as configured: an address or a name, optionally ":" and a port
  std::string gw_id;  // the gateway's identifier (LinkTapConfig gwId)
};

// The result of one command. `error` is set whenever `ok` is false; `ret` only when the gateway
// answered and refused with a nonzero integer "ret"; `json` is null when there was no JSON reply.
struct GatewayReply {
  bool ok = false;
  std::optional<std::int64_t> ret;
  std::optional<std::string> error;
  nlohmann::json json;
};

// The unit a gateway counts volumes and flow in.
enum class VolumeUnit { litre, gallon };

inline constexpr double litres_per_gallon = 3.785411784;

std::string_view volume_unit_text(VolumeUnit unit);  // "Litre" or "Gal"

// The text for a gateway "ret" code: 1 to 7 have their own, every other value is unknown.
std::string_view gateway_error_text(std::int64_t ret);

nlohmann::json status_command(const GatewayAddress& gateway, std::string_view dev_id);
// "duration" is at least 1; "volume_limit" only for a cap above 0, rounded to two decimals.
nlohmann::json open_command(const GatewayAddress& gateway, std::string_view dev_id, std::uint64_t duration_secs,
                            std::optional<double> cap);
nlohmann::json close_command(const GatewayAddress& gateway, std::string_view dev_id);
nlohmann::json gateway_info_command(const GatewayAddress& gateway);

// Compact, members in byte order of their names, floats with ".0" on whole values.
std::string serialize_command(const nlohmann::json& command);

// The head and body of a reply: split at the first blank line (CR LF or bare LF).
std::pair<std::string_view, std::string_view> split_http_reply(std::string_view reply);

// The status code of the head's first line ("HTTP/…" and a 16-bit number), or none.
std::optional<std::uint16_t> parse_status_line(std::string_view head);

// The part of the body to parse: the outermost braces when the body is an HTML page.
std::string_view json_text_of_reply(std::string_view body);

// Reads the bytes of a whole exchange as told for the gateway: status line, HTML unwrapping,
// one JSON value (one nested deeper than any gateway sends is not JSON here), then "ret".
GatewayReply read_gateway_reply(std::string_view reply_bytes);

// "is_watering" of the first "dev_stat" entry (or of the reply itself); none when missing.
std::optional<bool> read_is_watering(const nlohmann::json& reply);

// The gateway's flag rule: a bool itself, a number when not zero, the texts "1" and "true".
bool gateway_flag(const nlohmann::json& value);

// Litres only for the exact "vol_unit" text "L"; gallons otherwise, a failed exchange included.
VolumeUnit volume_unit_of_reply(const GatewayReply& reply);

// The valve id as the hub compares and stores it: trimmed, then at most 16 characters.
std::string normalize_dev_id(std::string_view text);

// Why a gateway host text that fails is_lan_host_text (net/url_target.hpp) is not used.
inline constexpr std::string_view gateway_host_refused =
    "the LinkTap gateway host must be a host name or IPv4 address with an optional :port - fix it in the hub's "
    "LinkTap settings";

}  // namespace hub
