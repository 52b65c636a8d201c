/*
 * Maps each command name to the function that runs it and to the way it is run. The rows are built
 * at compile time by four small helpers, whose parameter types keep a coroutine out of an inline
 * row and a plain function out of a task row. A lookup by name alone first rejects impossible
 * lengths, then searches the rows in order and gives a pointer into the static table, or null for
 * an unknown name.
 */
#include "app/native/command_table.hpp"

#include <algorithm>
#include <array>

#include "app/native/gateway_discovery.hpp"
#include "app/native/hub_install.hpp"
#include "app/native/hub_service.hpp"
#include "app/native/hub_status.hpp"
#include "app/native/lan_http_request.hpp"
#include "app/native/local_addresses.hpp"
#include "app/native/nmea_listeners.hpp"
#include "app/native/nmea_read.hpp"
#include "app/native/os_location.hpp"
#include "app/native/raw_linktap_post.hpp"
#include "app/native/shelly_discovery.hpp"

namespace app::native {
namespace {

// The two discoveries that scan the local network find it from this computer's main address.
boost::asio::awaitable<Answer> discover_gateway_here(NativeCall& call) {
  // A table row can hold only a function that takes the call, so this wrapper supplies the address
  // lookup as the second argument. Tests call the wrapped function with a lookup of their own.
  return discover_gateway(call, find_local_ipv4);
}
boost::asio::awaitable<Answer> discover_via_subnet_scan_here(NativeCall& call) {
  return discover_via_subnet_scan(call, find_local_ipv4);
}

constexpr CommandRow inline_row(std::string_view name, InlineBody body) {
  return {name, Runs::inline_body, body, nullptr, Lane::quick};
}
// Differs from inline_row only in the lane, which decides the commands it has to wait for.
constexpr CommandRow service_row(std::string_view name, InlineBody body) {
  return {name, Runs::inline_body, body, nullptr, Lane::service};
}
constexpr CommandRow task_row(std::string_view name, TaskBody body) {
  return {name, Runs::task, nullptr, body};
}
// Both bodies are null, so a caller must look at `runs` before calling through either pointer.
constexpr CommandRow router_row(std::string_view name) {
  return {name, Runs::router, nullptr, nullptr};
}

// Names must be unique: the search stops at the first match, so a second row of the same name
// would never be reached.
constexpr std::array rows = {
    // The hub's service.
    service_row("hub_service_install", hub_service_install),
    inline_row("hub_service_status", hub_service_status),
    service_row("hub_service_start", hub_service_start),
    service_row("hub_service_stop", hub_service_stop),
    service_row("hub_service_set_auto_start", hub_service_set_auto_start),
    service_row("hub_service_remove", hub_service_remove),
    // This computer's addresses and location.
    inline_row("local_ipv4s", local_ipv4s),
    inline_row("get_local_ip", get_local_ip),
    inline_row("default_gateways", default_gateways),
    inline_row("open_os_location_settings", open_os_location_settings),
    task_row("macos_current_position", macos_current_position),
    // The LAN tools.
    task_row("read_nmea", read_nmea),
    inline_row("start_nmea_listener", start_nmea_listener),
    inline_row("stop_nmea_listener", stop_nmea_listener),
    task_row("discover_gateway", discover_gateway_here),
    task_row("discover_via_mdns", discover_via_mdns),
    task_row("discover_via_subnet_scan", discover_via_subnet_scan_here),
    task_row("raw_linktap_post", raw_linktap_post),
    task_row("discover_shelly", discover_shelly),
    task_row("lan_http_request", lan_http_request),
    task_row("lan_https_request", lan_https_request),
    // The router tools over SSH.
    router_row("sw_os_probe"),
    router_row("sw_os_flash"),
    router_row("enroll_sw_os_hub_lite"),
    router_row("set_hub_lite_gps_device"),
    router_row("list_router_serial_ports"),
    router_row("setup_usb_gps"),
    router_row("apply_lockdown"),
    router_row("read_lockdown"),
    router_row("trust_router_host_key"),
};
static_assert(rows.size() == 30);

// Every name is 9 to 26 bytes long: any other length is refused before a comparison.
constexpr std::size_t shortest_name = 9;
// read_nmea has 9 bytes and hub_service_set_auto_start 26. A new name outside this range needs the
// limits moved, or the lookup below refuses it although its row exists.
constexpr std::size_t longest_name = 26;

}  // namespace

std::span<const CommandRow> command_table() {
  return rows;
}

const CommandRow* find_command(std::string_view name) {
  if (name.size() < shortest_name || name.size() > longest_name) return nullptr;
  // Passing `rows` selects the overload for a given table, which applies no length limits because
  // another table may hold other names.
  return find_command(rows, name);
}

const CommandRow* find_command(std::span<const CommandRow> table, std::string_view name) {
  const auto it = std::ranges::find(table, name, &CommandRow::name);
  // The pointer refers to the caller's table and is valid only as long as that table's storage.
  return it == table.end() ? nullptr : &*it;
}

}  // namespace app::native
