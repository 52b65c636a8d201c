// The server's threading (handlers that race waits, served by several threads at once), how it
// shares its connection slots, its handlers and its buffers, the connections' time limits, and
// long polls whose callers leave.

#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "hub/api/http_server.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/runtime.hpp"
#include "testing/churning_peers.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/test_waits.hpp"

#include <gtest/gtest.h>

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using asio::ip::tcp;
using namespace std::chrono_literals;

// A reply raced against a time limit, as the device calls do: the short wait wins, and the long
// one is cancelled while its coroutine may be running on another thread.
asio::awaitable<hub::HttpResponse> race(const hub::HttpRequest&) {
  using namespace asio::experimental::awaitable_operators;
  const auto executor = co_await asio::this_coro::executor;
  asio::steady_timer reply(executor, 1h);
  asio::steady_timer limit(executor, 0ms);
  const auto won = co_await (reply.async_wait(asio::use_awaitable) || limit.async_wait(asio::use_awaitable));
  co_return hub::text_response(200, won.index() == 1 ? "limit" : "reply");
}

TEST(HttpServer, HandlersRacingWaitsOnManyThreadsAllAnswer) {
  asio::io_context io;
  auto acceptor = std::make_shared<tcp::acceptor>(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  const auto port = acceptor->local_endpoint().port();
  auto router = std::make_shared<hub::HttpRouter>();
  router->route("GET", "/race", race, hub::RouteBody::ignored);
  asio::co_spawn(
      io, [acceptor, router]() -> asio::awaitable<void> { co_await hub::serve_http(*acceptor, router); },
      asio::detached);
  std::vector<std::jthread> servers;
  for (int i = 0; i < 4; ++i) servers.emplace_back([&io] { io.run(); });

  std::atomic<int> answered{0};
  {
    std::vector<std::jthread> clients;
    for (int c = 0; c < 8; ++c) {
      clients.emplace_back([&answered, port] {
        asio::io_context client_io;
        tcp::socket socket(client_io);
        socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
        boost::beast::flat_buffer buffer;
        for (int i = 0; i < 150; ++i) {
          http::request<http::empty_body> request{http::verb::get, "/race", 11};
          request.set(http::field::host, "127.0.0.1");
          http::write(socket, request);
          http::response<http::string_body> response;
          http::read(socket, buffer, response);
          if (response.result_int() == 200 && response.body() == "limit") ++answered;
        }
      });
    }
  }
  EXPECT_EQ(answered.load(), 8 * 150);
  io.stop();
}

// Index of the connection context running the calling thread, or -1.
int current_connection_context(hub::AsyncRuntime& runtime) {
  const auto contexts = hub::connection_contexts_of(runtime.io().get_executor());
  for (std::size_t i = 0; i < contexts.size(); ++i) {
    if (contexts[i]->get_executor().running_in_this_thread()) return static_cast<int>(i);
  }
  return -1;
}

std::string get(tcp::socket& socket, boost::beast::flat_buffer& buffer, const char* target) {
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(socket, request);
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  return response.body();
}

// Under the run time, connections take its connection contexts in turn and answer in-session
// routes there, while other handlers run in the main context; connections still open, one with
// its handler waiting, are dropped cleanly when the run time ends.
TEST(HttpServer, ConnectionsSpreadOverTheRunTimesContextsAndEndWithIt) {
  hub::AsyncRuntime runtime(2);
  std::mutex mutex;
  std::set<int> session_contexts;
  bool handlers_in_main = true;
  std::atomic<bool> waiting{false};

  auto router = std::make_shared<hub::HttpRouter>();
  router->route(
      "GET", "/where",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const std::lock_guard lock(mutex);
        session_contexts.insert(current_connection_context(runtime));
        co_return hub::text_response(200, "session");
      },
      hub::RouteBody::ignored, hub::RouteRun::in_session);
  router->route(
      "GET", "/handler",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const std::lock_guard lock(mutex);
        handlers_in_main = handlers_in_main && runtime.io().get_executor().running_in_this_thread();
        co_return hub::text_response(200, "handler");
      },
      hub::RouteBody::ignored);
  router->route(
      "GET", "/forever",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        const auto executor = co_await asio::this_coro::executor;
        asio::steady_timer never(executor, 24h);
        waiting = true;
        waiting.notify_all();
        co_await never.async_wait(asio::use_awaitable);
        co_return hub::text_response(200, "never");
      },
      hub::RouteBody::ignored);

  std::vector<std::string> answers;
  runtime.block_on([&]() -> asio::awaitable<void> {
    const auto executor = co_await asio::this_coro::executor;
    auto acceptor = std::make_shared<tcp::acceptor>(executor, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = acceptor->local_endpoint().port();
    asio::co_spawn(
        executor, [acceptor, router]() -> asio::awaitable<void> { co_await hub::serve_http(*acceptor, router); },
        asio::detached);
    answers = co_await hub::run_blocking(runtime.blocking_pool(), [port, &waiting] {
      asio::io_context client_io;
      const tcp::endpoint server(asio::ip::make_address("127.0.0.1"), port);
      std::vector<tcp::socket> sockets;
      std::vector<std::string> got;
      boost::beast::flat_buffer buffer;
      for (int c = 0; c < 4; ++c) {
        auto& socket = sockets.emplace_back(client_io);
        socket.connect(server);
        got.push_back(get(socket, buffer, "/where"));
        got.push_back(get(socket, buffer, "/handler"));
      }
      // The last one's handler is left waiting, and the other connections open.
      http::request<http::empty_body> request{http::verb::get, "/forever", 11};
      request.set(http::field::host, "127.0.0.1");
      http::write(sockets.back(), request);
      waiting.wait(false);
      return got;
    });
  }());

  EXPECT_EQ(answers, (std::vector<std::string>{"session", "handler", "session", "handler", "session", "handler",
                                               "session", "handler"}));
  EXPECT_EQ(session_contexts, (std::set<int>{0, 1}));
  EXPECT_TRUE(handlers_in_main);
}

// A connection from `from` (an address of the loopback network) to the server.
tcp::socket connect_from(asio::io_context& io, const char* from, const tcp::endpoint& server) {
  tcp::socket socket(io);
  socket.open(tcp::v4());
  socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
  socket.connect(server);
  return socket;
}

// Whether the server closes the connection: a read ends without a byte. A server that does not is
// given up on after two minutes, far beyond any limit of its own.
bool closed_by_server(tcp::socket& socket) {
  pollfd readable{socket.native_handle(), POLLIN, 0};
  if (::poll(&readable, 1, 120'000) != 1) return false;
  char byte = 0;
  boost::system::error_code ec;
  socket.read_some(asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

// What a LimitedServer has beside its connection limits.
struct ServerSetting {
  hub::HandlerLimits handlers;
  std::size_t buffer_budget = hub::http_buffer_budget;
  const char* listen = "127.0.0.1";  // "::" takes IPv6 peers too
};

// A server on a free loopback port with `limits`, run by one thread; 127.0.0.9 counts as outside
// the LAN, every other address as on it. Its log is captured.
class LimitedServer {
 public:
  LimitedServer(std::shared_ptr<hub::HttpRouter> router, common::AdmissionLimits limits, ServerSetting setting = {}) {
    auto acceptor = std::make_shared<tcp::acceptor>(io_, tcp::endpoint(asio::ip::make_address(setting.listen), 0));
    endpoint_ = {asio::ip::make_address(std::string_view(setting.listen) == "::" ? "::1" : setting.listen),
                 acceptor->local_endpoint().port()};
    hub::HttpServeOptions options;
    options.limits = limits;
    options.handlers = setting.handlers;
    options.buffer_budget = setting.buffer_budget;
    options.place = [](const asio::ip::address& a) {
      return a.to_string() == "127.0.0.9" ? common::PeerPlace::outside : common::PeerPlace::lan;
    };
    asio::co_spawn(
        io_,
        [acceptor, router, options]() -> asio::awaitable<void> {
          co_await hub::serve_http(*acceptor, router, options);
        },
        asio::detached);
    ::testing::internal::CaptureStderr();
    thread_ = std::jthread([this] { io_.run(); });
  }
  ~LimitedServer() {
    if (!log_taken_) log();
  }
  const tcp::endpoint& endpoint() const { return endpoint_; }
  // Stops the server; what it logged.
  std::string log() {
    io_.stop();
    thread_.join();
    log_taken_ = true;
    return ::testing::internal::GetCapturedStderr();
  }

 private:
  asio::io_context io_;
  tcp::endpoint endpoint_;
  std::jthread thread_;
  bool log_taken_ = false;
};

std::shared_ptr<hub::HttpRouter> ping_router() {
  auto router = std::make_shared<hub::HttpRouter>();
  router->route(
      "GET", "/ping",
      [](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> { co_return hub::text_response(200, "pong"); },
      hub::RouteBody::ignored);
  return router;
}

// With every slot held by a request being served, a new connection is closed at once, with one
// log line however many are refused; once those requests are answered their connections only
// hold their slots, and the one idle longest gives way to a newcomer, which is served.
TEST(HttpServer, BusyConnectionsKeepTheirSlotsAndIdleOnesGiveWay) {
  hub::WatchSignal release;
  auto router = ping_router();
  std::atomic<int> holding{0};
  router->route(
      "GET", "/hold",
      [&](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> {
        auto subscriber = release.subscribe();
        ++holding;
        holding.notify_all();
        if (release.revision() == 0) co_await subscriber.changed();
        co_return hub::text_response(200, "held");
      },
      hub::RouteBody::ignored);
  LimitedServer server(router, {.total = 3, .per_peer = 3, .outside_lan = 1, .this_machine = std::nullopt});

  asio::io_context client_io;
  std::vector<tcp::socket> held;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    held.push_back(connect_from(client_io, from, server.endpoint()));
    http::request<http::empty_body> request{http::verb::get, "/hold", 11};
    request.set(http::field::host, "127.0.0.1");
    http::write(held.back(), request);
    // One at a time, so that they are answered, and fall idle, in this order.
    const int count = static_cast<int>(held.size());
    for (int n = holding.load(); n < count; n = holding.load()) holding.wait(n);
  }
  for (int i = 0; i < 5; ++i) {
    auto refused = connect_from(client_io, "127.0.0.5", server.endpoint());
    EXPECT_TRUE(closed_by_server(refused)) << i;
  }

  release.bump();
  std::vector<boost::beast::flat_buffer> buffers(held.size());
  for (std::size_t i = 0; i < held.size(); ++i) {
    http::response<http::string_body> response;
    http::read(held[i], buffers[i], response);
    EXPECT_EQ(response.body(), "held");
  }
  auto newcomer = connect_from(client_io, "127.0.0.5", server.endpoint());
  boost::beast::flat_buffer buffer;
  EXPECT_EQ(get(newcomer, buffer, "/ping"), "pong");
  EXPECT_TRUE(closed_by_server(held.front()));  // idle the longest
  for (std::size_t i = 1; i < held.size(); ++i) EXPECT_EQ(get(held[i], buffers[i], "/ping"), "pong") << i;

  const std::string log = server.log();
  const std::string line = "hub: refusing a connection from 127.0.0.5 - 3 are open, the most this hub serves at once";
  const auto first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once a minute at most: " << log;
  EXPECT_NE(log.find("hub: closed a connection from 127.0.0.2 idle between requests to make room for one from "
                     "127.0.0.5"),
            std::string::npos)
      << log;
}

// A peer that asks and reads no answer holds its slot only until a newcomer needs it: with every
// slot held by an answer the peer is not reading, a newcomer is served in place of the one stalled
// longest, which the server closes.
TEST(HttpServer, AConnectionWhoseAnswerIsNotReadGivesWay) {
  // Far more than the two sockets' buffers hold, so that each write waits for its reader.
  const std::string big(16 * 1024 * 1024, 'x');
  auto router = ping_router();
  router->route(
      "GET", "/big",
      [&big](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> { co_return hub::text_response(200, big); },
      hub::RouteBody::ignored);
  LimitedServer server(router, {.total = 3, .per_peer = 3, .outside_lan = 1, .this_machine = std::nullopt});

  asio::io_context client_io;
  std::vector<tcp::socket> stalled;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    tcp::socket& socket = stalled.emplace_back(client_io);
    socket.open(tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(server.endpoint());
    asio::write(socket, asio::buffer(std::string_view("GET /big HTTP/1.1\r\nHost: 1\r\n\r\n")));
    // The answer has begun to arrive: the server is sending it. One at a time, so that they
    // stall in this order.
    pollfd readable{socket.native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 120'000), 1) << from;
  }

  auto newcomer = connect_from(client_io, "127.0.0.5", server.endpoint());
  boost::beast::flat_buffer buffer;
  EXPECT_EQ(get(newcomer, buffer, "/ping"), "pong");
  // The first one's answer ends short of its length: the connection was closed under it.
  std::size_t got = 0;
  std::vector<char> sink(1 << 20);
  boost::system::error_code ec;
  while (!ec) got += stalled.front().read_some(asio::buffer(sink), ec);
  EXPECT_LT(got, big.size());

  const std::string log = server.log();
  EXPECT_NE(log.find("hub: closed a connection from 127.0.0.2 leaving its answer unread to make room for one from "
                     "127.0.0.5"),
            std::string::npos)
      << log;
}

// A connection that has not sent its whole first request head within its limit is closed, however
// it was fed; one that has been served stays open between requests far longer.
TEST(HttpServer, AConnectionThatNeverFinishesItsFirstHeadIsClosedWhileAServedOneStays) {
  LimitedServer server(ping_router(), hub::http_connection_limits);
  asio::io_context client_io;
  auto served = connect_from(client_io, "127.0.0.2", server.endpoint());
  boost::beast::flat_buffer buffer;
  ASSERT_EQ(get(served, buffer, "/ping"), "pong");

  auto slow = connect_from(client_io, "127.0.0.2", server.endpoint());
  asio::write(slow, asio::buffer(std::string_view("GET /ping HTTP/1.1\r\nHost: 1")));
  EXPECT_TRUE(closed_by_server(slow));
  EXPECT_EQ(get(served, buffer, "/ping"), "pong");
}

// A long poll learns that its caller has gone and ends; a request sent behind it in the same
// write is not taken for a leaving caller, and is answered after it.
TEST(HttpServer, ALongPollEndsWhenItsCallerLeavesButNotForARequestBehindIt) {
  hub::Notify release;
  std::atomic<int> waiting{0};
  std::atomic<int> ended_by_leaving{0};
  auto router = ping_router();
  router->route(
      "GET", "/poll",
      [&](const hub::HttpRequest& request) -> asio::awaitable<hub::HttpResponse> {
        using namespace asio::experimental::awaitable_operators;
        ++waiting;
        waiting.notify_all();
        const auto ended = co_await (request.caller_gone->wait() || release.wait());
        if (ended.index() == 0) {
          ++ended_by_leaving;
          ended_by_leaving.notify_all();
        }
        co_return hub::text_response(200, ended.index() == 0 ? "left" : "released");
      },
      hub::RouteBody::ignored, hub::RouteRun::watch_caller);
  LimitedServer server(router, hub::http_connection_limits);
  asio::io_context client_io;

  {
    auto leaving = connect_from(client_io, "127.0.0.2", server.endpoint());
    asio::write(leaving, asio::buffer(std::string_view("GET /poll HTTP/1.1\r\nHost: 1\r\n\r\n")));
    for (int n = waiting.load(); n < 1; n = waiting.load()) waiting.wait(n);
  }
  for (int n = ended_by_leaving.load(); n < 1; n = ended_by_leaving.load()) ended_by_leaving.wait(n);

  auto staying = connect_from(client_io, "127.0.0.2", server.endpoint());
  asio::write(staying, asio::buffer(std::string_view("GET /poll HTTP/1.1\r\nHost: 1\r\n\r\n"
                                                     "GET /ping HTTP/1.1\r\nHost: 1\r\n\r\n")));
  for (int n = waiting.load(); n < 2; n = waiting.load()) waiting.wait(n);
  release.notify_one();
  boost::beast::flat_buffer buffer;
  http::response<http::string_body> polled, pinged;
  http::read(staying, buffer, polled);
  http::read(staying, buffer, pinged);
  EXPECT_EQ(polled.body(), "released");
  EXPECT_EQ(pinged.body(), "pong");
  EXPECT_EQ(ended_by_leaving.load(), 1);
}

// What arrives on `socket` until the server closes it.
std::size_t read_to_close(tcp::socket& socket) {
  std::size_t got = 0;
  std::vector<char> sink(1 << 20);
  boost::system::error_code ec;
  while (!ec) got += socket.read_some(asio::buffer(sink), ec);
  return got;
}

// One GET on `socket`: the answer's body, or none when the connection broke first.
std::optional<std::string> try_get(tcp::socket& socket, boost::beast::flat_buffer& buffer, const char* target) {
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1");
  boost::system::error_code ec;
  http::write(socket, request, ec);
  http::response_parser<http::string_body> response;
  response.body_limit(boost::none);
  if (!ec) http::read(socket, buffer, response, ec);
  if (ec) return std::nullopt;
  return response.get().body();
}

// A sensor on Wi-Fi sends its head milliseconds after its connection opens. With every slot held
// by one served keep-alive of a peer each, and each peer whose connection is closed opening it
// again at once, every newcomer holds no more than the sensor does: the sensor's new connection
// is then the last to give way, and its requests are answered.
TEST(HttpServer, ANewConnectionWhoseHeadIsOnItsWayIsTheLastToGiveWay) {
  LimitedServer server(
      ping_router(), {.total = 8, .per_peer = 8, .per_ipv4_block = 8, .outside_lan = 1, .this_machine = std::nullopt});
  std::vector<std::string> peers;
  for (int i = 10; i < 26; ++i) peers.push_back("127.0.0." + std::to_string(i));
  testing_support::ChurningPeers churning(peers, "127.0.0.1", server.endpoint().port(),
                                          "GET /ping HTTP/1.1\r\nHost: 1\r\n\r\n");
  // They have filled the server and are turning its connections over.
  ASSERT_TRUE(testing_support::eventually([&] { return churning.reopened() >= 200; }, 120s));

  asio::io_context client_io;
  for (int i = 0; i < 5; ++i) {
    auto sensor = connect_from(client_io, "127.0.0.50", server.endpoint());
    std::this_thread::sleep_for(20ms);  // the sensor's own pace, not a wait for the server
    boost::beast::flat_buffer buffer;
    EXPECT_EQ(try_get(sensor, buffer, "/ping"), "pong") << i;
  }
}

// Calls beyond their member's share wait for a handler on connections that give way to a
// newcomer, while a device callback runs at once on a share of its own; once the running calls
// end, the waiting ones run.
TEST(HttpServer, CallsBeyondTheirShareWaitOnConnectionsThatGiveWayWhileADeviceCallbackRuns) {
  hub::WatchSignal release;
  std::atomic<int> arrived{0}, running{0};
  auto router = ping_router();
  router->route(
      "GET", "/slow",
      [&](const hub::HttpRequest& request) -> asio::awaitable<hub::HttpResponse> {
        ++arrived;
        arrived.notify_all();
        const bool taken = co_await (*request.take_turn)("m1", true);
        if (!taken) co_return hub::text_response(503, "gone");
        ++running;
        running.notify_all();
        auto subscriber = release.subscribe();
        if (release.revision() == 0) co_await subscriber.changed();
        co_return hub::text_response(200, "done");
      },
      hub::RouteBody::ignored, hub::RouteRun::own_strand, hub::RouteShare::keyed);
  router->route(
      "GET", "/device",
      [](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> { co_return hub::text_response(200, "ok"); },
      hub::RouteBody::ignored, hub::RouteRun::own_strand, hub::RouteShare::device);
  hub::HandlerLimits handlers;
  handlers.per_member = 2;
  LimitedServer server(router,
                       {.total = 6, .per_peer = 6, .per_ipv4_block = 6, .outside_lan = 1, .this_machine = std::nullopt},
                       {.handlers = handlers, .buffer_budget = hub::http_buffer_budget, .listen = "127.0.0.1"});

  asio::io_context client_io;
  std::vector<tcp::socket> calls;
  for (int i = 0; i < 6; ++i) {
    calls.push_back(connect_from(client_io, "127.0.0.2", server.endpoint()));
    asio::write(calls.back(), asio::buffer(std::string_view("GET /slow HTTP/1.1\r\nHost: 1\r\n\r\n")));
  }
  for (int n = arrived.load(); n < 6; n = arrived.load()) arrived.wait(n);
  for (int n = running.load(); n < 2; n = running.load()) running.wait(n);

  // The server is full: a connection whose call waits for a handler gives way.
  auto gateway = connect_from(client_io, "127.0.0.3", server.endpoint());
  boost::beast::flat_buffer buffer;
  EXPECT_EQ(try_get(gateway, buffer, "/device"), "ok");
  std::size_t closed = 0;
  for (auto& call : calls) {
    pollfd readable{call.native_handle(), POLLIN, 0};
    if (::poll(&readable, 1, 0) == 1) closed += closed_by_server(call) ? 1 : 0;
  }
  EXPECT_EQ(closed, 1u);
  EXPECT_EQ(running.load(), 2);

  release.bump();
  std::size_t done = 0;
  for (auto& call : calls) {
    boost::beast::flat_buffer b;
    http::response<http::string_body> response;
    boost::system::error_code ec;
    http::read(call, b, response, ec);
    if (!ec && response.body() == "done") ++done;
  }
  EXPECT_EQ(done, 5u);
  EXPECT_EQ(running.load(), 5);
  const std::string log = server.log();
  EXPECT_NE(
      log.find("hub: closed a connection from 127.0.0.2 waiting for a handler to make room for one from 127.0.0.3"),
      std::string::npos)
      << log;
}

// One device can take as many IPv6 addresses of its /64 as it likes: together they hold the
// block's share, the newest of them taking the slots of the oldest, while a peer of another /64
// and one on IPv4 are served.
TEST(HttpServer, OneDevicesAddressesShareTheSlotsOfItsSlash64) {
  std::vector<std::string> device;
  for (int i = 0; i < 30; ++i) device.push_back(fmt::format("fd00:1:2:3::{:x}", 0x100 + i));
  for (const auto& a : device) ASSERT_TRUE(testing_support::add_loopback_address(a, 128)) << a;
  ASSERT_TRUE(testing_support::add_loopback_address("fd00:1:2:4::9", 128));
  LimitedServer server(ping_router(),
                       {.total = 40,
                        .per_peer = 8,
                        .per_ipv4_block = 40,
                        .per_ipv6_block = 10,
                        .outside_lan = 1,
                        .this_machine = std::nullopt},
                       {.handlers = {}, .buffer_budget = hub::http_buffer_budget, .listen = "::"});

  asio::io_context client_io;
  std::vector<tcp::socket> held;
  for (const auto& a : device) {
    tcp::socket& socket = held.emplace_back(client_io);
    socket.open(tcp::v6());
    socket.bind(tcp::endpoint(asio::ip::make_address(a), 0));
    socket.connect(server.endpoint());
  }
  // Each newcomer beyond the share took the slot of the one open longest.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_TRUE(closed_by_server(held[i])) << device[i];

  tcp::socket other(client_io);
  other.open(tcp::v6());
  other.bind(tcp::endpoint(asio::ip::make_address("fd00:1:2:4::9"), 0));
  other.connect(server.endpoint());
  boost::beast::flat_buffer buffer;
  EXPECT_EQ(try_get(other, buffer, "/ping"), "pong");
  auto v4 = connect_from(client_io, "127.0.0.2",
                         tcp::endpoint(asio::ip::make_address("127.0.0.1"), server.endpoint().port()));
  boost::beast::flat_buffer v4_buffer;
  EXPECT_EQ(try_get(v4, v4_buffer, "/ping"), "pong");
  for (std::size_t i = 20; i < held.size(); ++i) {
    pollfd readable{held[i].native_handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&readable, 1, 0), 0) << device[i] << " is still open";
  }
  const std::string log = server.log();
  EXPECT_NE(log.find("hub: closed a connection from fd00:1:2:3::100 that had sent no request to make room for one "
                     "from fd00:1:2:3::10a"),
            std::string::npos)
      << log;
}

// A router with a large answer and a route that reads bodies.
std::shared_ptr<hub::HttpRouter> large_buffer_router(const std::string& big) {
  auto router = ping_router();
  router->route(
      "GET", "/big",
      [&big](const hub::HttpRequest&) -> asio::awaitable<hub::HttpResponse> { co_return hub::text_response(200, big); },
      hub::RouteBody::ignored);
  router->route(
      "POST", "/upload",
      [](const hub::HttpRequest& r) -> asio::awaitable<hub::HttpResponse> {
        co_return hub::text_response(200, std::to_string(r.body.size()));
      },
      hub::RouteBody::read);
  return router;
}

// Large answers left unread hold the buffer budget only until another large answer needs it: the
// one stalled longest is closed for it.
TEST(HttpServer, AnswersLeftUnreadGiveWayToALargeAnswerThatNeedsTheirRoom) {
  // Far more than the two sockets' buffers hold, so that each write waits for its reader.
  const std::string big(16 * 1024 * 1024, 'x');
  LimitedServer server(large_buffer_router(big), hub::http_connection_limits,
                       {.handlers = {}, .buffer_budget = 3 * big.size() + 1024, .listen = "127.0.0.1"});
  asio::io_context client_io;
  std::vector<tcp::socket> stalled;
  for (const char* from : {"127.0.0.2", "127.0.0.3", "127.0.0.4"}) {
    tcp::socket& socket = stalled.emplace_back(client_io);
    socket.open(tcp::v4());
    socket.set_option(asio::socket_base::receive_buffer_size(4096));
    socket.bind(tcp::endpoint(asio::ip::make_address(from), 0));
    socket.connect(server.endpoint());
    asio::write(socket, asio::buffer(std::string_view("GET /big HTTP/1.1\r\nHost: 1\r\n\r\n")));
    pollfd readable{socket.native_handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&readable, 1, 120'000), 1) << from;  // its answer has begun to arrive
  }
  auto reader = connect_from(client_io, "127.0.0.5", server.endpoint());
  boost::beast::flat_buffer buffer;
  const auto answer = try_get(reader, buffer, "/big");
  ASSERT_TRUE(answer.has_value());
  EXPECT_TRUE(*answer == big) << "an answer of " << answer->size() << " bytes";
  EXPECT_LT(read_to_close(stalled.front()), big.size()) << "the one stalled longest was closed under its answer";
}

// Bodies still arriving hold the budget and are closed for nothing: a large body that finds no
// room is refused, and those that found it are read and served.
TEST(HttpServer, ALargeBodyThatFindsNoRoomInTheBufferBudgetIsRefused) {
  const std::string big = "unused";
  LimitedServer server(large_buffer_router(big), hub::http_connection_limits,
                       {.handlers = {}, .buffer_budget = 3'100'000, .listen = "127.0.0.1"});
  asio::io_context client_io;
  std::vector<tcp::socket> uploads;
  const std::string head = "POST /upload HTTP/1.1\r\nHost: 1\r\nContent-Length: 1500000\r\n\r\n";
  for (const char* from : {"127.0.0.6", "127.0.0.7"}) {
    uploads.push_back(connect_from(client_io, from, server.endpoint()));
    asio::write(uploads.back(), asio::buffer(head + std::string(1000, 'y')));
  }
  // The third is read only once the first two have been taken in: the server reads in order.
  auto refused = connect_from(client_io, "127.0.0.8", server.endpoint());
  asio::write(refused, asio::buffer(head));
  http::response<http::string_body> refusal;
  boost::beast::flat_buffer refusal_buffer;
  http::read(refused, refusal_buffer, refusal);
  EXPECT_EQ(refusal.result_int(), 503u);
  EXPECT_EQ(refusal.body(), "the hub is receiving too much at once - try again in a moment");
  for (auto& upload : uploads) {
    asio::write(upload, asio::buffer(std::string(1500000 - 1000, 'y')));
    http::response<http::string_body> answer;
    boost::beast::flat_buffer b;
    http::read(upload, b, answer);
    EXPECT_EQ(answer.body(), "1500000");
  }
}

}  // namespace
