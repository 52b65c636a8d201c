#pragma once

// Short-lived tasks started together whose results are wanted as each one finishes: the probes
// and listens of a LAN discovery.

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

#include "hub/core/use_tuple.hpp"

namespace hub {

// Starts every task at once, each a task of its own on the caller's executor, and returns their
// results in the order in which they finished. A task that ends with an exception leaves no
// result. With a deadline, waiting stops then: tasks still running are left to end on their own
// and their results are dropped, so a task must own everything it uses (nothing of the caller's).
template <typename T>
boost::asio::awaitable<std::vector<T>> gather_as_finished(
    std::vector<boost::asio::awaitable<T>> tasks,
    std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt) {
  namespace asio = boost::asio;
  using namespace asio::experimental::awaitable_operators;
  using Finished = asio::experimental::concurrent_channel<void(boost::system::error_code, std::optional<T>)>;

  std::vector<T> results;
  if (tasks.empty()) co_return results;
  const auto executor = co_await asio::this_coro::executor;
  const std::size_t count = tasks.size();
  // Room for every result, so that no task ever waits to hand its result over.
  auto finished = std::make_shared<Finished>(executor, count);
  for (auto& task : tasks) {
    asio::co_spawn(executor, std::move(task), [finished](std::exception_ptr error, T result) {
      finished->try_send(boost::system::error_code{}, error ? std::nullopt : std::optional<T>(std::move(result)));
    });
  }
  asio::steady_timer timer(executor);
  if (deadline) timer.expires_at(*deadline);
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<T> result;
    if (deadline) {
      auto next = co_await (finished->async_receive(use_tuple) || timer.async_wait(use_tuple));
      if (next.index() == 1) break;
      auto [ec, value] = std::get<0>(std::move(next));
      if (ec) break;
      result = std::move(value);
    } else {
      auto [ec, value] = co_await finished->async_receive(use_tuple);
      if (ec) break;
      result = std::move(value);
    }
    if (result) results.push_back(std::move(*result));
  }
  co_return results;
}

}  // namespace hub
