#pragma once

// Socket steps with a time limit each, for the native tools that talk to LAN devices: a device
// that stops answering ends the step at its limit with `timed_out`, never later. Errors come back
// as values.

#include <chrono>
#include <cstddef>
#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace app::native {

inline constexpr auto use_tuple = boost::asio::as_tuple(boost::asio::use_awaitable);

namespace timed_io_detail {

// The operation's result, or `timed_out` when the limit passed first (the operation is then
// cancelled).
template <typename Result, typename Awaitable>
boost::asio::awaitable<Result> race(Awaitable op, std::chrono::steady_clock::duration limit, Result on_timeout) {
  using namespace boost::asio::experimental::awaitable_operators;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, limit);
  auto outcome = co_await (std::move(op) || timer.async_wait(use_tuple));
  if (outcome.index() == 0) co_return std::get<0>(std::move(outcome));
  co_return on_timeout;
}

}  // namespace timed_io_detail

using ReadResult = std::tuple<boost::system::error_code, std::size_t>;

template <typename Buffer>
boost::asio::awaitable<ReadResult> read_some_within(boost::asio::ip::tcp::socket& socket, Buffer buffer,
                                                    std::chrono::steady_clock::duration limit) {
  return timed_io_detail::race<ReadResult>(socket.async_read_some(buffer, use_tuple), limit,
                                           ReadResult{boost::asio::error::timed_out, 0});
}

template <typename Buffer>
boost::asio::awaitable<ReadResult> receive_within(boost::asio::ip::udp::socket& socket, Buffer buffer,
                                                  boost::asio::ip::udp::endpoint& sender,
                                                  std::chrono::steady_clock::duration limit) {
  return timed_io_detail::race<ReadResult>(socket.async_receive_from(buffer, sender, use_tuple), limit,
                                           ReadResult{boost::asio::error::timed_out, 0});
}

// The whole of the buffers, or the error that stopped the sending.
template <typename Buffers>
boost::asio::awaitable<ReadResult> write_within(boost::asio::ip::tcp::socket& socket, Buffers buffers,
                                                std::chrono::steady_clock::duration limit) {
  return timed_io_detail::race<ReadResult>(boost::asio::async_write(socket, buffers, use_tuple), limit,
                                           ReadResult{boost::asio::error::timed_out, 0});
}

inline boost::asio::awaitable<boost::system::error_code> connect_within(boost::asio::ip::tcp::socket& socket,
                                                                        const boost::asio::ip::tcp::endpoint& endpoint,
                                                                        std::chrono::steady_clock::duration limit) {
  auto [ec] = co_await timed_io_detail::race<std::tuple<boost::system::error_code>>(
      socket.async_connect(endpoint, use_tuple), limit, {boost::asio::error::timed_out});
  co_return ec;
}

}  // namespace app::native
