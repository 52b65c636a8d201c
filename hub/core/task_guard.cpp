#include "hub/core/task_guard.hpp"

#include <exception>
#include <string>

#include <fmt/format.h>
#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"

namespace hub {

boost::asio::awaitable<void> run_guarded(std::string_view name, std::function<boost::asio::awaitable<void>()> start,
                                         std::chrono::milliseconds pause) {
  const std::string task(name);  // the caller's text need not outlive the first suspension
  for (;;) {
    std::string failure;
    bool cancelled = false;
    try {
      co_await start();
      co_return;
    } catch (const boost::system::system_error& e) {
      failure = e.code().message();  // what() would carry a source location
      cancelled = e.code() == boost::asio::error::operation_aborted;
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "an unknown exception";
    }
    // A task cancelled from outside ends as asked; it did not fail.
    if (cancelled &&
        (co_await boost::asio::this_coro::cancellation_state).cancelled() != boost::asio::cancellation_type::none) {
      co_return;
    }
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(pause).count();
    log_line(fmt::format("hub: task {} failed unexpectedly ({}) - restarting it in {} s", task, failure, secs));
    co_await sleep_for(pause);
  }
}

}  // namespace hub
