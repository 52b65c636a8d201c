#pragma once

// The hub's client for the LinkTap gateway: one TCP connection per command, one raw HTTP/1.1
// POST of the JSON command on /api.shtml, the reply read until the gateway closes. The gateway's
// replies are too loose for a general HTTP client (bare LF line ends, headers without a blank
// line, JSON inside an HTML page), so the exchange is written here on the shared TCP connect.

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/valves/linktap_protocol.hpp"

namespace hub {

class GatewayNames;
struct ValvesContext;

inline constexpr auto gateway_time_limit = std::chrono::milliseconds(15'000);
inline constexpr std::size_t gateway_read_piece = 4096;
inline constexpr std::size_t gateway_reply_cap = 262'144;

// The raw exchange of one request, without a time limit of its own: connects to `address`
// ("name:port"), sends the POST with `host` in the Host line, reads until the peer closes or the
// reply passes the cap. The reply bytes, or the system's error text.
boost::asio::awaitable<std::expected<std::string, std::string>> gateway_http_post(std::string address, std::string host,
                                                                                  std::string path, std::string body);

// Serialises the command and runs the exchange against the gateway's host under `limit` (the
// gateway's 15 s unless a caller allows less), then reads the reply. Never fails otherwise: every
// failure is in the reply. A host text that fails is_lan_host_text sends nothing. With `names`, a
// host name is taken from them (never looked up for this command alone), and the address that
// took the command is kept for the next.
boost::asio::awaitable<GatewayReply> linktap_gateway_post(const GatewayAddress& gateway, const nlohmann::json& command,
                                                          std::chrono::milliseconds limit = gateway_time_limit,
                                                          GatewayNames* names = nullptr);

// The hub's own gateway: its names are the valves' share's.
boost::asio::awaitable<GatewayReply> linktap_gateway_post(ValvesContext& ctx, const GatewayAddress& gateway,
                                                          const nlohmann::json& command);

// Asks the gateway for its unit (cmd 16); gallons unless it answers exactly "L".
boost::asio::awaitable<VolumeUnit> read_volume_unit(const GatewayAddress& gateway, GatewayNames* names = nullptr);

// A time limit as the deadline text shows it: "15s", or "250ms" for a limit of no whole seconds.
std::string time_limit_text(std::chrono::milliseconds limit);

}  // namespace hub
