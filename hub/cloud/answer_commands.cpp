#include "hub/cloud/answer_commands.hpp"

#include <exception>
#include <memory>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/cloud_self_update.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/core/hub_log.hpp"

namespace hub {
namespace {

asio::awaitable<void> acknowledge(CloudContext& ctx, const std::string& id) {
  auto acks = co_await ctx.pending_acks.lock();
  acks->push_back(id);
}

// True when the id is new to this run; it counts as handled from now on.
asio::awaitable<bool> first_time(CloudContext& ctx, const std::string& id) {
  auto handled = co_await ctx.handled_command_ids.lock();
  co_return handled->insert(id).second;
}

// The install of one command, in a task of its own: a download may take minutes, and the sender
// whose answer carried the command (a check-in, the report sender, the heartbeat) goes on at once.
// The command is acknowledged once its outcome is known.
asio::awaitable<void> self_update_command_task(std::shared_ptr<CloudContext> ctx, std::string id) {
  auto outcome = co_await install_release_for_cloud();
  switch (outcome.kind) {
    case CloudInstallOutcome::Kind::not_newer:
      log_line("hub: cloud self-update - already current; acknowledging");
      co_await acknowledge(*ctx, id);
      break;
    case CloudInstallOutcome::Kind::failed:
      log_line(fmt::format("hub: cloud self-update failed: {}; acknowledging", outcome.text));
      co_await acknowledge(*ctx, id);
      break;
    case CloudInstallOutcome::Kind::installed:
      // Not acknowledged: the hub restarts into the new release, which the cloud then sees.
      co_await restart_into_release(*ctx, outcome.text);
      log_line(fmt::format("hub: cloud self-update installed {}; restarting into it", outcome.text));
      break;
  }
}

// A task that fails by a bug is logged; the command stays unacknowledged, so the cloud sends it
// again to the next run.
void log_self_update_failure(const std::exception_ptr& failed) {
  if (!failed) return;
  try {
    std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    log_line(fmt::format("hub: cloud self-update failed unexpectedly ({})", e.what()));
  } catch (...) {
    log_line("hub: cloud self-update failed unexpectedly");
  }
}

asio::awaitable<void> run_self_update(CloudContext& ctx, const std::string& id) {
  log_line(fmt::format("hub: cloud self-update command received (id {})", id));
  auto owner = std::static_pointer_cast<CloudContext>(ctx.shared_from_this());
  asio::co_spawn(co_await asio::this_coro::executor, self_update_command_task(std::move(owner), id),
                 log_self_update_failure);
}

}  // namespace

std::optional<CloudCommand> read_cloud_command(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto id = value.find("id");
  const auto cmd = value.find("cmd");
  if (id == value.end() || cmd == value.end() || !id->is_string() || !cmd->is_string()) return std::nullopt;
  CloudCommand out{id->get<std::string>(), cmd->get<std::string>()};
  if (out.id.empty() || out.cmd.empty()) return std::nullopt;
  return out;
}

asio::awaitable<void> apply_announced_keys_sig(CloudContext& ctx, const nlohmann::json& answer) {
  const auto announced = read_keys_sig(answer);
  bool due = false;
  {
    auto state = co_await ctx.key_sync.lock();
    const std::int64_t now = ctx.wall_now();
    keys_sig_differs(*state, announced, now);
    due = key_sync_due(*state, now);
  }
  if (due) ctx.key_sync_wake.notify_one();
}

asio::awaitable<void> handle_cloud_commands(CloudContext& ctx, const CloudHttpClient& /*http*/,
                                            const nlohmann::json& answer) {
  std::vector<CloudCommand> commands;
  if (answer.is_object()) {
    if (const auto list = answer.find("commands"); list != answer.end() && list->is_array()) {
      for (const auto& element : *list) {
        if (auto command = read_cloud_command(element)) commands.push_back(std::move(*command));
      }
    }
  }
  for (const auto& command : commands) {
    if (!co_await first_time(ctx, command.id)) continue;
    if (command.cmd == "self_update") {
      co_await run_self_update(ctx, command.id);
    } else {
      log_line(fmt::format("hub: unsupported cloud command '{}' (id {}) - acknowledging", command.cmd, command.id));
      co_await acknowledge(ctx, command.id);
    }
  }
  auto handled = co_await ctx.handled_command_ids.lock();
  if (handled->size() > handled_ids_limit) handled->clear();
}

}  // namespace hub
