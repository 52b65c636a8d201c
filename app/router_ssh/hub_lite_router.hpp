#pragma once

// The commands for the router agent ovik-hub-lite on a router that runs the product's OS: its
// enrolment (the configuration file with the agent's device token, then a restart), the GPS
// receiver it reads, the router's serial devices to choose one from, and the router's own USB
// GPS set-up tool. Each opens its own connection and judges only the marker lines its scripts
// print.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "app/router_ssh/router_command_frame.hpp"

namespace app::router_ssh {

// What the enrolment runs before writing anything: the product's OS and the agent's program.
inline constexpr std::string_view ENROLL_CHECK_COMMAND =
    "[ -f /etc/sw-release ] && echo SW_OS; [ -x /usr/bin/ovik-hub-lite ] && echo HUB_LITE";

// Appended to the writer script: a restart of the agent, else a start; never fails.
inline constexpr std::string_view ENROLL_RESTART_LINE =
    "/etc/init.d/ovik-hub-lite restart >/dev/null 2>&1 || /etc/init.d/ovik-hub-lite start >/dev/null 2>&1 || true\n";

// What the enrolment feeds to "sh -s": the writer of the agent's file for `config`, then the
// restart line, as one whole script.
std::string enroll_script(std::string_view config);

// The check after the write, given the token line and a line feed on its standard input:
// CONF_OK when the file holds that line whole, RUNNING when the agent runs. The line is compared
// by the shell itself, so that it never stands on a command line; the bracket keeps the pattern
// from matching the checking shell's own command line, which holds the pattern's text.
inline constexpr std::string_view ENROLL_VERIFY_COMMAND =
    "sleep 2; IFS= read -r want; [ -n \"$want\" ] && while IFS= read -r line || [ -n \"$line\" ]; do "
    "[ \"$line\" = \"$want\" ] && { echo CONF_OK; break; }; done 2>/dev/null </etc/ovik-hub-lite.conf; "
    "pgrep -f '/usr/bin/[o]vik-hub-lite' >/dev/null 2>&1 && echo RUNNING";

// `enroll_sw_os_hub_lite`: host, password, config (text), port.
boost::asio::awaitable<Answer> enroll_sw_os_hub_lite(RouterSshContext context, const CallArgs& args);

// A path the GPS script may carry: "/dev/tty" and 1 to 32 ASCII letters and digits.
bool is_serial_device_path(std::string_view path);

// The script that leaves GPS_SOURCE=auto (no device) or GPS_SOURCE=nmea and GPS_DEVICE=<path> at
// the end of the agent's file, restarts the agent and prints OVIK_GPS_SET, or prints OVIK_NO_CONF
// when there is no file. The path must be one is_serial_device_path accepts.
std::string gps_source_script(const std::optional<std::string>& device);

// `set_hub_lite_gps_device`: host, password, device (optional text), port.
boost::asio::awaitable<Answer> set_hub_lite_gps_device(RouterSshContext context, const CallArgs& args);

// One line of 175 bytes: every /dev/ttyACM* and then /dev/ttyUSB* character device, then
// OVIK_AT_PORT= with the agent's last AT_PORT value.
inline constexpr std::string_view SERIAL_PORTS_SCRIPT =
    R"sh(for d in /dev/ttyACM* /dev/ttyUSB*; do [ -c "$d" ] && echo "$d"; done 2>/dev/null; )sh"
    R"sh(echo "OVIK_AT_PORT=$(sed -n 's/^AT_PORT=//p' /etc/ovik-hub-lite.conf 2>/dev/null | tail -1)")sh";

// `list_router_serial_ports`: host, password, port. Answers what the line printed.
boost::asio::awaitable<Answer> list_router_serial_ports(RouterSshContext context, const CallArgs& args);

// The line that runs the router's USB GPS tool (again, with `force`), or says it is not there.
std::string usb_gps_command(bool force);

// `setup_usb_gps`: host, password, force (optional boolean), port. Answers what the tool printed.
boost::asio::awaitable<Answer> setup_usb_gps(RouterSshContext context, const CallArgs& args);

}  // namespace app::router_ssh
