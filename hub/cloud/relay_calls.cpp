/*
 * Takes one relayed call from its lane to its answer. It gets a place in the lane, at once or
 * after a wait, spawns the handler on a strand of its own and waits for the outcome, with one
 * timer bounding both waits. The handler's completion frees the place and passes the reply back
 * through a channel, so a call past its deadline still fills its place after the caller has had
 * its 504.
 */
#include "hub/cloud/relay_calls.hpp"

#include <chrono>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <nlohmann/json.hpp>

#include "hub/cloud/relay_rules.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/use_tuple.hpp"

namespace hub {
namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

namespace {

using CallOutcome = asio::experimental::concurrent_channel<void(boost::system::error_code, RelayReply)>;

std::string error_body(std::string_view text) {
  // Failure texts may hold bytes that are not UTF-8; the default error handler would throw on
  // them, this one replaces them.
  return nlohmann::json{{"error", std::string(text)}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

RelayReply late() {
  return RelayReply{504, error_body("the hub did not finish that call in time")};
}

}  // namespace

asio::awaitable<RelayReply> serve_relay_call(std::shared_ptr<RelayCallLanes> lanes, bool first,
                                             RelayCallHandler handler, RelayCall call, asio::any_io_executor pool) {
  const auto executor = co_await asio::this_coro::executor;
  // Starts before the lane is tried, so time spent queueing is taken from the time left to run.
  asio::steady_timer deadline(executor, relay_call_deadline);
  AsyncSemaphore& lane = first ? lanes->first : lanes->other;
  AsyncSemaphore::Guard place = lane.try_acquire();
  if (!place.owns()) {
    if (lane.waiting() >= relay_calls_waiting_per_lane) {
      co_return RelayReply{503, error_body("the hub is busy with other calls from the cloud - try again shortly")};
    }
    auto waited = co_await (lane.acquire() || deadline.async_wait(use_tuple));
    if (waited.index() == 1) {
      log_line(
          fmt::format("hub: relayed call found no free place within {}s; answering 504", relay_call_deadline.count()));
      co_return late();
    }
    place = std::move(std::get<0>(waited));
  }

  // Room for one reply lets the completion send without a receiver waiting. It is shared because
  // this coroutine may have returned by then.
  auto outcome = std::make_shared<CallOutcome>(executor, 1);
  // A strand of its own in the main context, as for a local request: the call's handler may race
  // waits, and calls run beside the session rather than inside its strand. The place in the lane
  // goes with the call, to its very end.
  auto keep = std::make_shared<AsyncSemaphore::Guard>(std::move(place));
  // The completion holds the lanes as well as the place, so the semaphore outlives the release.
  asio::co_spawn(own_strand(pool), handler(std::move(call)),
                 [outcome, keep, lanes](std::exception_ptr failure, RelayReply reply) {
                   if (failure) {
                     std::string why = "unknown failure";
                     try {
                       std::rethrow_exception(failure);
                     } catch (const std::exception& e) {
                       why = e.what();
                     } catch (...) {
                     }
                     reply = RelayReply{500, error_body(fmt::format("the hub call failed: {}", why))};
                   }
                   // Freed before the reply is sent, so whoever sees the answer finds the place
                   // already given back.
                   keep->release();
                   outcome->try_send(boost::system::error_code{}, std::move(reply));
                 });
  // Waiting on the timer again does not restart it. If it wins, only the receive is cancelled; the
  // handler runs on.
  auto ended = co_await (outcome->async_receive(use_tuple) || deadline.async_wait(use_tuple));
  if (ended.index() == 0) co_return std::get<1>(std::get<0>(std::move(ended)));
  log_line(fmt::format("hub: relayed call still running after {}s; answering 504", relay_call_deadline.count()));
  co_return late();
}

}  // namespace hub
