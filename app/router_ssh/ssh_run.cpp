#include "app/router_ssh/ssh_run.hpp"

#include <utility>

namespace app::router_ssh {

boost::asio::awaitable<std::expected<CommandOutput, std::string>> ssh_run(RouterSshSession& session,
                                                                          std::string command,
                                                                          std::optional<std::string_view> input) {
  auto channel = co_await session.open_session_channel();
  if (!channel) co_return std::unexpected("Could not open a session on the router: " + channel.error());

  if (auto sent = co_await channel->exec(std::move(command)); !sent) {
    co_return std::unexpected("Could not run a command on the router: " + sent.error());
  }
  if (input) {
    for (std::size_t at = 0; at < input->size(); at += ssh_run_input_piece) {
      if (auto written = co_await channel->write(input->substr(at, ssh_run_input_piece)); !written) {
        co_return std::unexpected("Could not send the installer to the router: " + written.error());
      }
    }
    if (auto finished = co_await channel->send_eof(); !finished) {
      co_return std::unexpected("Could not finish sending to the router: " + finished.error());
    }
  }

  CommandOutput output;
  while (auto message = co_await channel->next_data()) output.text += decode_utf8_lossy(*message);
  co_return output;
}

}  // namespace app::router_ssh
