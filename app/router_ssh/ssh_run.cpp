#include "app/router_ssh/ssh_run.hpp"

#include <utility>

#include "common/utf8_text.hpp"

namespace app::router_ssh {

namespace {

// The output as it arrives, each message decoded on its own, up to the limit: what goes beyond
// it is dropped, and a line says so.
class Collected {
 public:
  void add(std::string_view message) {
    if (cut_) return;
    std::string text = common::decode_utf8_lossy(message);
    if (output_.text.size() + text.size() > ssh_run_output_limit) {
      std::size_t keep = ssh_run_output_limit - output_.text.size();
      // Whole characters only.
      while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
      output_.text.append(text, 0, keep);
      output_.text += ssh_run_output_cut_note;
      cut_ = true;
      return;
    }
    output_.text += text;
  }
  bool cut() const { return cut_; }
  CommandOutput& output() { return output_; }

 private:
  CommandOutput output_;
  bool cut_ = false;
};

}  // namespace

boost::asio::awaitable<std::expected<CommandOutput, std::string>> ssh_run(SshSession& session, std::string command,
                                                                          std::optional<std::string_view> input) {
  auto channel = co_await session.open_session_channel();
  if (!channel) co_return std::unexpected("Could not open a session on the router: " + channel.error());

  if (auto sent = co_await channel->exec(std::move(command)); !sent) {
    co_return std::unexpected("Could not run a command on the router: " + sent.error());
  }
  Collected collected;
  if (input) {
    // What the command prints meanwhile is taken as it comes: a command that answers while its
    // input is still on the way never waits for a reader.
    for (std::size_t at = 0; at < input->size();) {
      auto progress = co_await channel->write_some(input->substr(at, ssh_run_input_piece));
      if (!progress) co_return std::unexpected("Could not send the installer to the router: " + progress.error());
      for (const auto& message : progress->messages) collected.add(message);
      at += progress->written;
    }
    if (auto finished = co_await channel->send_eof(); !finished) {
      co_return std::unexpected("Could not finish sending to the router: " + finished.error());
    }
  }

  while (!collected.cut()) {
    auto message = co_await channel->next_data();
    if (!message) break;
    collected.add(*message);
  }
  if (!collected.cut() && co_await channel->ran_out_of_time()) collected.output().text += ssh_run_time_limit_note;
  co_return std::move(collected.output());
}

}  // namespace app::router_ssh
