/*
 * Maps command names to coroutine bodies and launches them. A call is looked up in one fixed
 * table, and its body runs through run_router_command on the context's executor, detached, so the
 * outcome reaches the caller through the call's responder and not through a return value. The
 * AppRuntime overload only fills in the app's shared host keys and turns.
 */
#include "app/router_ssh/router_commands.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "app/router_ssh/hub_lite_router.hpp"
#include "app/router_ssh/lockdown.hpp"
#include "app/router_ssh/router_probe.hpp"
#include "app/router_ssh/sw_os_flash.hpp"
#include "app/router_ssh/trust_host_key.hpp"

namespace app::router_ssh {
namespace {

struct RouterCommand {
  std::string_view name;
  RouterCommandBody body;  // a command without one answers that it is not built
};

constexpr std::array<RouterCommand, 9> router_commands = {{
    {"sw_os_probe", &sw_os_probe},
    {"sw_os_flash", &sw_os_flash},
    {"enroll_sw_os_hub_lite", &enroll_sw_os_hub_lite},
    {"set_hub_lite_gps_device", &set_hub_lite_gps_device},
    {"list_router_serial_ports", &list_router_serial_ports},
    {"setup_usb_gps", &setup_usb_gps},
    {"apply_lockdown", &apply_lockdown},
    {"read_lockdown", &read_lockdown},
    {"trust_router_host_key", &trust_router_host_key},
}};

// The match is exact and case-sensitive. The pointer leads into the constant table, so it stays
// valid for the whole run; null means the name is unknown.
const RouterCommand* find_command(std::string_view name) {
  auto it = std::ranges::find(router_commands, name, &RouterCommand::name);
  return it == router_commands.end() ? nullptr : &*it;
}

}  // namespace

bool is_router_command(std::string_view name) {
  return find_command(name) != nullptr;
}

void start_router_command(NativeCall call, AppRuntime& runtime) {
  start_router_command(std::move(call),
                       RouterSshContext{runtime.io().get_executor(), app_router_host_keys(), {}, app_router_turns()});
}

void start_router_command(NativeCall call, const RouterSshContext& context) {
  const RouterCommand* command = find_command(call.name);
  if (command == nullptr || command->body == nullptr) {
    // Posting the refusal keeps the responder from being called inside this function, before the
    // caller has control back.
    boost::asio::post(context.executor, [call = std::move(call)] {
      call.respond(
          std::unexpected(fmt::format("The router command {} is not built in this version of the app.", call.name)));
    });
    return;
  }
  // The coroutine takes its own copy of the context, so the caller's reference need not outlive
  // this call.
  boost::asio::co_spawn(context.executor, run_router_command(std::move(call), context, command->body),
                        boost::asio::detached);
}

}  // namespace app::router_ssh
