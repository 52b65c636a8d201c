#include "app/native/linktap_probe.hpp"

#include <array>
#include <chrono>

#include "app/native/lan_address.hpp"
#include "app/native/linktap_reply.hpp"
#include "app/native/linktap_request.hpp"
#include "app/native/timed_io.hpp"

namespace app::native {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

constexpr auto connect_limit = std::chrono::milliseconds(400);
constexpr auto send_limit = std::chrono::seconds(2);
constexpr auto receive_limit = std::chrono::seconds(2);
// A device that keeps sending is judged on what came within 10 s (or on the first 64 KiB).
constexpr auto reading_limit = std::chrono::seconds(10);

}  // namespace

asio::awaitable<bool> probe_linktap_gateway(std::string host, tcp::endpoint endpoint) {
  tcp::socket socket(co_await asio::this_coro::executor);
  if (co_await connect_within(socket, endpoint, connect_limit)) co_return false;
  const std::string request = linktap_request(host, R"({"cmd":0})");
  auto [send_ec, sent] = co_await write_within(socket, asio::buffer(request), send_limit);
  if (send_ec) co_return false;

  std::string reply;
  std::array<char, 4096> buffer;
  const auto reading_ends = Clock::now() + reading_limit;
  while (reply.size() < linktap_probe_reply_cap && Clock::now() < reading_ends) {
    auto [ec, n] = co_await read_some_within(socket, asio::buffer(buffer), receive_limit);
    reply.append(buffer.data(), n);
    if (ec) break;  // the end of the answer, a failure or a pause: judge what came
  }
  cut_probe_reply(reply);
  co_return looks_like_linktap_reply(reply);
}

asio::awaitable<bool> probe_gateway_address(std::string address) {
  // Only an address with port 80 appended that reads as a socket address is probed: dotted IPv4,
  // or IPv6 in brackets (discovery's IPv6 texts have none, so they never are).
  const auto ip = parse_device_address(address);
  if (!ip) co_return false;
  try {
    co_return co_await probe_linktap_gateway(address, tcp::endpoint(*ip, linktap_gateway_port));
  } catch (...) {
    co_return false;
  }
}

}  // namespace app::native
