#include "app/native/command_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/native/hub_install.hpp"
#include "app/native/hub_service.hpp"
#include "app/native/hub_status.hpp"
#include "app/native/local_addresses.hpp"
#include "app/native/os_location.hpp"

namespace app::native {
namespace {

// The rows of commands whose bodies are not built yet: each answers that, never a success.
Answer not_built(const NativeCall& call) {
  return std::unexpected(fmt::format("The command {} is not built in this version of the app.", call.name));
}
boost::asio::awaitable<Answer> not_built_task(NativeCall& call) {
  co_return not_built(call);
}

constexpr CommandRow inline_row(std::string_view name, InlineBody body) {
  return {name, Runs::inline_body, body, nullptr};
}
constexpr CommandRow task_row(std::string_view name, TaskBody body) {
  return {name, Runs::task, nullptr, body};
}
constexpr CommandRow router_row(std::string_view name) {
  return {name, Runs::router, nullptr, nullptr};
}

constexpr std::array rows = {
    // The hub's service.
    inline_row("hub_service_install", hub_service_install),
    inline_row("hub_service_status", hub_service_status),
    inline_row("hub_service_start", hub_service_start),
    inline_row("hub_service_stop", hub_service_stop),
    inline_row("hub_service_set_auto_start", hub_service_set_auto_start),
    inline_row("hub_service_remove", hub_service_remove),
    // This computer's addresses and location.
    inline_row("local_ipv4s", local_ipv4s),
    inline_row("get_local_ip", get_local_ip),
    inline_row("default_gateways", default_gateways),
    inline_row("open_os_location_settings", open_os_location_settings),
    task_row("macos_current_position", macos_current_position),
    // The LAN tools.
    task_row("read_nmea", not_built_task),
    inline_row("start_nmea_listener", not_built),
    inline_row("stop_nmea_listener", not_built),
    task_row("discover_gateway", not_built_task),
    task_row("discover_via_mdns", not_built_task),
    task_row("discover_via_subnet_scan", not_built_task),
    task_row("raw_linktap_post", not_built_task),
    task_row("discover_shelly", not_built_task),
    task_row("lan_http_request", not_built_task),
    // The router tools over SSH.
    router_row("sw_os_probe"),
    router_row("sw_os_flash"),
    router_row("enroll_sw_os_hub_lite"),
    router_row("set_hub_lite_gps_device"),
    router_row("list_router_serial_ports"),
    router_row("setup_usb_gps"),
    router_row("apply_lockdown"),
    router_row("read_lockdown"),
};
static_assert(rows.size() == 28);

// Every name is 9 to 26 bytes long: any other length is refused before a comparison.
constexpr std::size_t shortest_name = 9;
constexpr std::size_t longest_name = 26;

}  // namespace

std::span<const CommandRow> command_table() {
  return rows;
}

const CommandRow* find_command(std::string_view name) {
  if (name.size() < shortest_name || name.size() > longest_name) return nullptr;
  const auto it = std::ranges::find(rows, name, &CommandRow::name);
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace app::native
