#include "app/router_ssh/router_commands.hpp"

#include <fmt/format.h>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <array>

namespace app::router_ssh {
namespace {

constexpr std::array<std::string_view, 8> router_command_names = {
    "sw_os_probe",   "sw_os_flash",    "enroll_sw_os_hub_lite", "set_hub_lite_gps_device", "list_router_serial_ports",
    "setup_usb_gps", "apply_lockdown", "read_lockdown"};

}  // namespace

bool is_router_command(std::string_view name) {
  return std::ranges::find(router_command_names, name) != router_command_names.end();
}

void start_router_command(NativeCall call, AppRuntime& runtime) {
  boost::asio::post(runtime.io(), [call = std::move(call)] {
    call.respond(
        std::unexpected(fmt::format("The router command {} is not built in this version of the app.", call.name)));
  });
}

}  // namespace app::router_ssh
