#pragma once

// The router probe: a first, read-only look at the router before the app offers to flash or set
// it up. One fixed shell line prints the board, the firmware version, the available memory,
// whether the product's router OS is installed and whether the uplink is a Wi-Fi station (with
// its network name); the text comes back exactly as the router printed it.

#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

// One line, no line break in it or at its end. It prints SW_BOARD=, SW_GLVERSION=, SW_MEM=
// (bytes), SW_OS=1 on the product's OS only, SW_UPLINK=wifi or none (the first enabled wifi-iface
// section in sta mode, in the configuration's order), SW_UPLINK_SSID= after wifi, and SW_PROBE_OK
// last. The names (board, firmware version, network name) are printed escaped, each on its own
// line whatever it holds: a backslash as \\, a line feed as \n, a carriage return as \r. A network
// near the boat names itself, and a name with a line break in it must not pass for a marker line.
inline constexpr std::string_view ROUTER_PROBE_SCRIPT =
    R"sh(sw_esc() { sed -e 's/\\/\\\\/g' -e 's/\r/\\r/g' | sed -e ':a' -e '$!N' -e '$!ba' -e 's/\n/\\n/g'; }; )sh"
    R"sh(echo "SW_BOARD=$(cat /tmp/sysinfo/board_name 2>/dev/null | sw_esc)"; )sh"
    R"sh(echo "SW_GLVERSION=$(cat /etc/glversion 2>/dev/null | sw_esc)"; )sh"
    R"sh(echo "SW_MEM=$(awk '/^MemAvailable:/{print $2 * 1024}' /proc/meminfo 2>/dev/null)"; )sh"
    R"sh([ -f /etc/sw-release ] && echo SW_OS=1; )sh"
    R"sh(up=''; )sh"
    R"sh(for s in $(uci -q show wireless | sed -n 's/^wireless\.\([^.=]*\)=wifi-iface$/\1/p'); do )sh"
    R"sh([ "$(uci -q get wireless.$s.disabled)" = 1 ] && continue; )sh"
    R"sh([ "$(uci -q get wireless.$s.mode)" = sta ] && { up=$s; break; }; done; )sh"
    R"sh(if [ -n "$up" ]; then echo SW_UPLINK=wifi; echo "SW_UPLINK_SSID=$(uci -q get wireless.$up.ssid | sw_esc)"; )sh"
    R"sh(else echo SW_UPLINK=none; fi; )sh"
    R"sh(echo SW_PROBE_OK)sh";

// `sw_os_probe`: host (text), password (text), port (port). Answers the probe's output, whatever
// it holds, or the sentence of the connection or the run.
boost::asio::awaitable<Answer> sw_os_probe(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
