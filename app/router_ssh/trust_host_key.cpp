/*
 * Replaces the recorded host key of a router with the one last refused there, once the caller's
 * text is found to name that same key. Arguments, address, key record and refused key are checked
 * in turn, and each check that fails returns its sentence before `replace` is reached.
 */
#include "app/router_ssh/trust_host_key.hpp"

#include <fmt/format.h>

namespace app::router_ssh {

boost::asio::awaitable<Answer> trust_router_host_key(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), port_arg(), text_arg("key"));
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, port, confirmed] = std::move(*read);
  auto router = check_router_lan_address(host, port.value_or(default_router_ssh_port));
  if (!router) co_return std::unexpected(std::move(router.error()));
  if (!context.host_keys) co_return std::unexpected(std::string("The record of router host keys is not available."));
  const auto address = router->address_text();
  const auto refused = context.host_keys->refused(address, router->port);
  if (!refused) {
    co_return std::unexpected(fmt::format(
        "This computer has not been shown another key at {} port {} since the app started — connect to the router "
        "again, and compare the key it shows.",
        host, router->port));
  }
  // The two are compared as text, so `key` has to match what `shown_host_key` gives to the
  // character, case and spacing included.
  const auto shown = shown_host_key(*refused);
  if (shown != confirmed) {
    co_return std::unexpected(fmt::format(
        "The router at {} port {} last showed the key {}, not {} — nothing was trusted; compare the key it shows now.",
        host, router->port, shown, confirmed));
  }
  // Passes on the `refused` value read above, without a second lookup, so the key to be recorded
  // is the one whose text was just compared.
  if (auto replaced = context.host_keys->replace(address, router->port, *refused); !replaced) {
    co_return std::unexpected(fmt::format("The key could not be trusted: {}", replaced.error()));
  }
  co_return nlohmann::json(
      fmt::format("The key {} is now trusted for {} port {} — a connection there presenting any other key is refused.",
                  shown, host, router->port));
}

}  // namespace app::router_ssh
