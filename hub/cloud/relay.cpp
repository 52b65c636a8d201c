#include "hub/cloud/relay.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/async_sync.hpp"
#include "hub/core/hub_context.hpp"

namespace hub {

using namespace boost::asio::experimental::awaitable_operators;

boost::asio::awaitable<void> relay_loop(std::shared_ptr<HubContext> ctx) {
  for (;;) {
    // The relay session is not built yet: the loop only waits for its next attempt or a kick,
    // and connects nowhere.
    asio::steady_timer retry(co_await asio::this_coro::executor, relay_period);
    co_await (retry.async_wait(asio::as_tuple(asio::use_awaitable)) ||
              ctx->relay_kick.async_wait(asio::as_tuple(asio::use_awaitable)));
  }
}

}  // namespace hub
