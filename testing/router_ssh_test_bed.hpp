#pragma once

// What the router tools' tests share: the app's run time, a host-key record and router turns of
// their own, the connections' context (with limits a test may shorten), and running a coroutine
// or a whole router command to its answer.

#include <chrono>
#include <expected>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "app/base/app_runtime.hpp"
#include "app/base/native_call.hpp"
#include "app/router_ssh/router_command_frame.hpp"
#include "app/router_ssh/router_commands.hpp"
#include "app/router_ssh/router_host_keys.hpp"
#include "app/router_ssh/router_ssh.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

class RouterSshTestBed {
 public:
  app::router_ssh::RouterSshContext context(app::router_ssh::RouterSshLimits limits = {}) {
    return {runtime.io().get_executor(), host_keys, limits, turns};
  }

  std::filesystem::path host_keys_file() const { return dir / "router_host_keys.json"; }

  // Runs `task` on the app's run time to its end.
  template <class T>
  T run(boost::asio::awaitable<T> task, std::chrono::seconds limit = std::chrono::seconds(120)) {
    auto done = boost::asio::co_spawn(runtime.io(), std::move(task), boost::asio::use_future);
    if (done.wait_for(limit) != std::future_status::ready) throw std::runtime_error("the task did not end");
    return done.get();
  }

  // Connects to the router at `address`, runs `command` (with `input` when given) and drops the
  // connection; what the router printed, or the first sentence.
  std::expected<std::string, std::string> run_command(std::string address, std::string password, std::string command,
                                                      std::optional<std::string> input = std::nullopt) {
    return run(
        run_command_task(context(), std::move(address), std::move(password), std::move(command), std::move(input)));
  }

  // Starts the router command as the dispatcher does and waits for its one answer.
  app::Answer call(std::string name, app::CallPayload args, app::router_ssh::RouterSshLimits limits = {}) {
    auto answered = std::make_shared<std::promise<app::Answer>>();
    auto done = answered->get_future();
    app::router_ssh::start_router_command(
        app::NativeCall{std::move(name), std::move(args), nullptr,
                        [answered](app::Answer answer) { answered->set_value(std::move(answer)); }},
        context(limits));
    if (done.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
      throw std::runtime_error("the command did not answer");
    }
    return done.get();
  }

  static boost::asio::awaitable<std::expected<std::string, std::string>> run_command_task(
      app::router_ssh::RouterSshContext context, std::string address, std::string password, std::string command,
      std::optional<std::string> input) {
    auto output = co_await app::router_ssh::run_on_router(
        app::router_ssh::ssh_connect(std::move(context), std::move(address), std::nullopt, std::move(password)),
        std::move(command), std::move(input));
    if (!output) co_return std::unexpected(std::move(output.error()));
    co_return std::move(output->text);
  }

  TempDir dir;
  std::shared_ptr<app::router_ssh::RouterHostKeys> host_keys =
      std::make_shared<app::router_ssh::RouterHostKeys>(dir / "router_host_keys.json");
  // Commands of one test to one router take turns, as the app's do.
  std::shared_ptr<app::router_ssh::RouterTurns> turns = std::make_shared<app::router_ssh::RouterTurns>();
  // Last, so that it stops first: no task outlives the folder.
  app::AppRuntime runtime{2, 1};
};

}  // namespace testing_support
