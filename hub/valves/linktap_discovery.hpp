#pragma once

// Finding the boat's LinkTap gateway when none is configured: every host of each private network
// the hub is attached to (up to a /22 each) is asked the read-only cmd 16, 32 hosts at a time, and
// a single gateway that answers with its id and valves is stored in hub.json. Several answers are
// left for a person to choose; nothing is guessed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/net/lan_addresses.hpp"

namespace hub {

struct ValvesContext;

// What one answering gateway told about itself.
struct GatewayInfo {
  std::string host;                  // the address text that was probed
  std::string gw_id;                 // trimmed, not empty
  std::vector<std::string> dev_ids;  // in the gateway's order, normalized, none empty, at least one
  bool operator==(const GatewayInfo&) const = default;
};

inline constexpr std::size_t discovery_batch_size = 32;
inline constexpr auto gateway_probe_limit = std::chrono::milliseconds(2000);

// The gateway's id and valves from its cmd 16 reply; none without a usable "gw_id" or without a
// single usable valve id in "end_dev".
std::optional<GatewayInfo> parse_gateway_info(std::string_view host, const nlohmann::json& reply);

// Asks one address (port 80) for its gateway id with a bare {"cmd":16}, whatever "ret" it answers
// with, then asks again under that id for the valves.
boost::asio::awaitable<std::optional<GatewayInfo>> probe_linktap_host(std::string address);

// probe_linktap_host under a deadline; a probe still running then is abandoned, its connection
// closed.
boost::asio::awaitable<std::optional<GatewayInfo>> probe_gateway_host(
    std::string address, std::chrono::milliseconds limit = gateway_probe_limit);

// One scan of the private /24s of `addresses`, with its log lines. The configuration the caller
// goes on with when a gateway was adopted and saved, or when a host was configured by someone
// else meanwhile; none otherwise.
boost::asio::awaitable<std::optional<HubConfig>> discover_linktap_gateway(ValvesContext& ctx,
                                                                          std::vector<std::string> addresses);

// The same over every private network the hub is attached to (lan_search_ranges: each up to a
// /22, 2,048 hosts in all).
boost::asio::awaitable<std::optional<HubConfig>> discover_linktap_gateway(ValvesContext& ctx);

// One scan of the blocks, with its log lines, and what comes of it as above.
boost::asio::awaitable<std::optional<HubConfig>> search_ranges(ValvesContext& ctx, std::vector<Ipv4Range> ranges);

// A host is stored without its gateway's id or valves (the app passes the address it found): the
// host is asked (cmd 16) and what it answers stored, unless the settings changed meanwhile. The
// configuration to go on with when it was stored; none otherwise.
boost::asio::awaitable<std::optional<HubConfig>> adopt_configured_gateway(ValvesContext& ctx);

}  // namespace hub
