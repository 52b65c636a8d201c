#include "app/router_ssh/forget_host_key.hpp"

#include <fmt/format.h>

namespace app::router_ssh {

boost::asio::awaitable<Answer> forget_router_host_key(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, port] = std::move(*read);
  auto router = check_router_lan_address(host, port.value_or(default_router_ssh_port));
  if (!router) co_return std::unexpected(std::move(router.error()));
  if (!context.host_keys) co_return std::unexpected(std::string("The record of router host keys is not available."));
  auto forgotten = context.host_keys->forget(router->address_text(), router->port);
  if (!forgotten)
    co_return std::unexpected(fmt::format("The recorded host key could not be forgotten: {}", forgotten.error()));
  if (!*forgotten) {
    co_return nlohmann::json(fmt::format("No host key was recorded for {} port {}.", host, router->port));
  }
  co_return nlohmann::json(fmt::format(
      "The host key recorded for {} port {} is forgotten — the next connection records the key the router presents.",
      host, router->port));
}

}  // namespace app::router_ssh
