/*
 * Reads the call's arguments first, so that a bad one is refused before any connection is made,
 * then runs the probe script over SSH and passes the result on through text_answer.
 */
#include "app/router_ssh/router_probe.hpp"

namespace app::router_ssh {

boost::asio::awaitable<Answer> sw_os_probe(RouterSshContext context, const CallArgs& args) {
  auto read = read_args(args, text_arg("host"), text_arg("password"), port_arg());
  if (!read) co_return std::unexpected(std::move(read.error()));
  auto [host, password, port] = std::move(*read);
  auto output = co_await run_on_router(ssh_connect(std::move(context), std::move(host), port, std::move(password)),
                                       std::string(ROUTER_PROBE_SCRIPT));
  co_return text_answer(std::move(output));
}

}  // namespace app::router_ssh
