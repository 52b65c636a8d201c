#pragma once

// The firewall lockdown: only approved devices, by hardware address, reach the internet through
// the router. It is a set of firewall rules the app recognises by name alone (every rule whose
// name begins with ovik_lk_); each apply removes them all and, with the catch-all on, adds an
// allow rule per address and zone and a reject rule per zone behind them. The router's firewall
// configuration is the only record of it.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

inline constexpr std::size_t MAX_APPROVED_DEVICES = 64;

// The report of the lockdown: every line of the committed firewall configuration, as uci shows
// it, that mentions ovik_lk or src_mac, else OVIK_LK_NONE. Changes someone staged but did not
// commit are not in force, so the report leaves them out: uci reads a copy of the committed file
// under a name of its own, for which nothing is staged.
inline constexpr std::string_view LOCKDOWN_READ_COMMAND =
    "d=$(mktemp -d) && cp /etc/config/firewall \"$d/swlkread\" && uci -q -c \"$d\" show swlkread | "
    "sed 's/^swlkread\\./firewall./' | grep -E 'ovik_lk|src_mac' || echo OVIK_LK_NONE; rm -rf \"$d\"";

// The whole script for `catch_all` and the approved addresses (six pairs of lower-case hex digits
// joined by colons), or the refusal of too many or a malformed address. It stops at the first
// failing command, and a stop before its commit takes back every change it staged.
std::expected<std::string, std::string> build_lockdown_script(bool catch_all,
                                                              const std::vector<std::string>& allow_macs);

// `apply_lockdown`: host, password, catchAll, allowMacs, port. Answers what the router printed
// once it confirmed the change.
boost::asio::awaitable<Answer> apply_lockdown(RouterSshContext context, const CallArgs& args);

// `read_lockdown`: host, password, port. Answers the report as the router printed it.
boost::asio::awaitable<Answer> read_lockdown(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
