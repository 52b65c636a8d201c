// The route table served in-process on loopback, talked to over real HTTP.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include "hub/position/gps_poll.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

#include <gtest/gtest.h>

namespace hub::testing_api {

namespace http = boost::beast::http;

// The route table of a context over a fresh state folder, served on 127.0.0.1 at a free port by
// two threads.
class ServedHub {
 public:
  ServedHub();
  ~ServedHub();

  HubContext& ctx() { return *ctx_; }
  const testing_support::TempDir& state() const { return state_; }
  unsigned short port() const { return port_; }

 private:
  // The order of these members matters. The context is built from the folder's path, so the folder
  // comes first and goes last; `io_` goes before the context, so coroutines left in it are
  // destroyed while the context still exists.
  testing_support::TempDir state_;
  std::shared_ptr<HubContext> ctx_;
  boost::asio::io_context io_;
  unsigned short port_ = 0;
  std::vector<std::jthread> threads_;
};

// One keep-alive connection.
class Client {
 public:
  explicit Client(unsigned short port);
  http::response<http::string_body> send(http::request<http::string_body> request);
  http::response<http::string_body> send(http::verb method, const std::string& target, std::string body = {},
                                         std::vector<std::pair<std::string, std::string>> headers = {});
  bool open() const { return socket_.is_open(); }

 private:
  // Declared before the socket, which is built on it. It is never run, because the client uses
  // blocking calls only.
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket socket_;
  // Kept between calls, since a read may take in bytes beyond the answer it was for.
  boost::beast::flat_buffer buffer_;
};

}  // namespace hub::testing_api

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include "hub/api/http_server.hpp"
#include "hub/api/route_table.hpp"

namespace hub::testing_api {
namespace asio = boost::asio;
using asio::ip::tcp;

// Port 0 lets the system pick a free port, so tests running side by side do not collide. The
// acceptor is already listening when it is constructed, so a client can connect as soon as this
// constructor returns.
ServedHub::ServedHub() : ctx_(build_hub_context(state_.path(), "https://cloud.invalid")) {
  auto acceptor = std::make_shared<tcp::acceptor>(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  port_ = acceptor->local_endpoint().port();
  auto router = build_hub_router(ctx_);
  // The lambda's own shared pointers keep the acceptor and the router alive for as long as the
  // accept loop exists.
  asio::co_spawn(
      io_, [acceptor, router]() -> asio::awaitable<void> { co_await serve_http(*acceptor, router); }, asio::detached);
  for (int i = 0; i < 2; ++i) threads_.emplace_back([this] { io_.run(); });
}

// Stopping comes first: clearing joins the threads, and run() would not return by itself while the
// accept loop is waiting for connections.
ServedHub::~ServedHub() {
  io_.stop();
  threads_.clear();
}

Client::Client(unsigned short port) : socket_(io_) {
  socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
}

http::response<http::string_body> Client::send(http::request<http::string_body> request) {
  http::write(socket_, request);
  http::response_parser<http::string_body> parser;
  // Lifts the parser's default limit, so a large answer is not reported as a read error.
  parser.body_limit(boost::none);
  // The answer to a HEAD may declare a length but carries no body; without this the read would
  // wait for bytes that do not come.
  parser.skip(request.method() == http::verb::head);
  http::read(socket_, buffer_, parser);
  return parser.release();
}

http::response<http::string_body> Client::send(http::verb method, const std::string& target, std::string body,
                                               std::vector<std::pair<std::string, std::string>> headers) {
  // 11 means HTTP/1.1, where a connection stays open unless one side says otherwise.
  http::request<http::string_body> request{method, target, 11};
  request.set(http::field::host, "127.0.0.1");
  // insert() adds a line even when the name is already there, so a test can send the same header
  // twice.
  for (auto& [name, value] : headers) request.insert(name, value);
  request.body() = std::move(body);
  // Declares the body's length, which an empty POST needs as well; a GET without a body goes out
  // with no length.
  if (method == http::verb::post || !request.body().empty()) request.prepare_payload();
  return send(std::move(request));
}

}  // namespace hub::testing_api

namespace {

using hub::testing_api::Client;
using hub::testing_api::ServedHub;
namespace http = boost::beast::http;

TEST(RouteTable, StatusWithoutKeyIsUnauthorisedJson) {
  ServedHub hub;
  Client client(hub.port());
  // A missing header, an empty one and one with bytes above 0x7E are all read as no key, so the
  // three answers must be the same.
  for (const std::vector<std::pair<std::string, std::string>>& headers :
       {std::vector<std::pair<std::string, std::string>>{}, {{"x-ovik-key", ""}}, {{"X-Ovik-Key", "caf\xc3\xa9"}}}) {
    auto res = client.send(http::verb::get, "/api/hub/status", "", headers);
    EXPECT_EQ(res.result_int(), 401);
    EXPECT_EQ(res[http::field::content_type], "application/json");
    EXPECT_EQ(res.body(), R"({"error":"missing or unknown API key"})");
  }
}

TEST(RouteTable, WrongMethodOnAKnownPathIsMethodNotAllowed) {
  struct Case {
    http::verb method;
    const char* path;
    const char* allow;
  };
  // None of these requests carries a key, so 405 in place of 401 shows that the method is checked
  // first. HEAD is listed wherever GET is, though the table has no HEAD routes.
  const Case cases[] = {
      {http::verb::put, "/api/hub/status", "GET, HEAD"},
      {http::verb::delete_, "/api/hub/routers", "GET, HEAD, POST"},
      {http::verb::options, "/api/hub/ping", "GET, HEAD"},
      {http::verb::get, "/api/hub/config", "POST"},
      {http::verb::put, "/api/hub/shelly", "GET, HEAD, POST"},
  };
  ServedHub hub;
  Client client(hub.port());
  // All cases share one connection, so each 405 must also leave it fit for the next request.
  for (const auto& c : cases) {
    auto res = client.send(c.method, c.path);
    EXPECT_EQ(res.result_int(), 405) << c.path;
    EXPECT_EQ(res[http::field::allow], c.allow) << c.path;
    EXPECT_EQ(res.body(), "") << c.path;
  }
}

TEST(RouteTable, OversizedBodyIsRefusedBeforeTheKeyCheck) {
  ServedHub hub;
  {
    Client client(hub.port());
    // No key is sent: if the key were checked first, this would be a 401.
    auto res = client.send(http::verb::post, "/api/hub/config", std::string(3'000'000, 'x'));
    EXPECT_EQ(res.result_int(), 413);
  }
  {
    // Chunked: no length is declared, the limit is met while reading.
    Client client(hub.port());
    // Built by hand because the other send() would declare a length, and this case needs a request
    // without one.
    http::request<http::string_body> req{http::verb::post, "/api/hub/config", 11};
    req.set(http::field::host, "127.0.0.1");
    req.chunked(true);
    // One byte over the limit of 2,097,152, which is 2 * 1024 * 1024.
    req.body() = std::string(2'097'153, 'x');
    EXPECT_EQ(client.send(std::move(req)).result_int(), 413);
  }
  {
    // At the limit the body is read and the key check answers.
    Client client(hub.port());
    // Exactly the limit is still accepted, so the answer moves from 413 to 401 for the missing
    // key.
    auto res = client.send(http::verb::post, "/api/hub/config", std::string(2'097'152, 'x'));
    EXPECT_EQ(res.result_int(), 401);
  }
}

TEST(RouteTable, BodylessRouteIgnoresABodyAndKeepsTheConnection) {
  ServedHub hub;
  // Stored directly, so the test needs no key sync to have a known member.
  hub.ctx().member_keys.unshared() = {{"k-co", "u1", "coowner"}};
  const std::vector<std::pair<std::string, std::string>> key = {{"x-ovik-key", "k-co"}};
  Client client(hub.port());
  // A body that reads as a request of its own: were it left on the connection, the next answer
  // would be the ping's.
  auto refresh =
      client.send(http::verb::post, "/api/hub/refresh", "GET /api/hub/ping HTTP/1.1\r\nHost: x\r\n\r\n", key);
  EXPECT_EQ(refresh.result_int(), 202);  // the key was checked and the endpoint ran
  EXPECT_EQ(refresh.body(), R"({"coalesced":false,"ok":true})");
  EXPECT_TRUE(refresh.keep_alive());
  // The answer to this request starts with "lines", which tells it apart from a ping's answer read
  // off the leftover body.
  auto status = client.send(http::verb::get, "/api/hub/logs", "", key);
  EXPECT_EQ(status.result_int(), 200);
  EXPECT_TRUE(status.body().starts_with(R"({"lines":)")) << status.body();
}

TEST(RouteTable, BodylessRouteRunsWhateverTheBodySize) {
  ServedHub hub;
  hub.ctx().member_keys.unshared() = {{"k-co", "u1", "coowner"}};
  Client client(hub.port());
  // The body-size limit is for routes that read bodies; this one drops its body unread.
  auto res = client.send(http::verb::post, "/api/hub/refresh", std::string(3'000'000, 'x'), {{"x-ovik-key", "k-co"}});
  EXPECT_EQ(res.result_int(), 202);
  EXPECT_FALSE(res.keep_alive());  // the rest of that body is never read
}

TEST(RouteTable, OversizedHeaderIsAnsweredAndTheConnectionClosed) {
  ServedHub hub;
  Client client(hub.port());
  // 17 * 1024 is 17,408 bytes in one header and the later 15 * 1024 is 15,360, so the two requests
  // hold the limit between them.
  auto res = client.send(http::verb::get, "/api/hub/ping", "", {{"Cookie", std::string(17 * 1024, 'c')}});
  EXPECT_EQ(res.result_int(), 431);
  EXPECT_EQ(res[http::field::content_type], "text/plain; charset=utf-8");
  EXPECT_FALSE(res.keep_alive());
  // Just under the limit is served.
  Client other(hub.port());
  EXPECT_EQ(other.send(http::verb::get, "/api/hub/ping", "", {{"Cookie", std::string(15 * 1024, 'c')}}).result_int(),
            200);
}

TEST(RouteTable, UnknownPathsGoToTheFallback) {
  ServedHub hub;
  Client client(hub.port());
  // Paths are matched exactly: a trailing slash or another letter case makes a path unknown.
  // Unknown paths below /api/hub/ get the page as well, with status 200 and not 404.
  for (const char* path : {"/api/hub/status/", "/API/hub/status", "/api/hub/nothing", "/", "/index.html"}) {
    auto res = client.send(http::verb::get, path);
    // No web app is installed: the fallback's not-installed page.
    EXPECT_EQ(res.result_int(), 200) << path;
    EXPECT_EQ(res[http::field::content_type], "text/html; charset=utf-8") << path;
    EXPECT_NE(res.body().find("This hub has not downloaded the web app yet."), std::string::npos) << path;
  }
}

TEST(RouteTable, HeadRunsGetWithoutTheBody) {
  ServedHub hub;
  Client client(hub.port());
  auto get = client.send(http::verb::get, "/api/hub/ping");
  auto head = client.send(http::verb::head, "/api/hub/ping");
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(head.body(), "");
  // The length is that of the body a GET would have had, although none is sent.
  EXPECT_EQ(head[http::field::content_length], std::to_string(get.body().size()));
  // Were body bytes sent after the HEAD's answer, they would be read as the start of this one.
  EXPECT_EQ(client.send(http::verb::get, "/api/hub/ping").body(), get.body());  // still usable
}

TEST(RouteTable, KnownKeyReachesTheDispatcher) {
  ServedHub hub;
  hub.ctx().member_keys.unshared() = {{"k-owner", "u1", "owner"}};
  Client client(hub.port());
  // The route passes its own path without the query, so the status endpoint answers.
  auto res = client.send(http::verb::get, "/api/hub/status?x=1", "", {{"x-ovik-key", "k-owner"}});
  EXPECT_EQ(res.result_int(), 200);
  EXPECT_TRUE(res.body().starts_with(R"({"hubId":)")) << res.body();
}

TEST(RouteTable, UnknownKeyTwiceWithinAMinuteRefreshesOnce) {
  ServedHub hub;
  std::int64_t now = 1'700'000'000'000;
  // The hub's clock follows the local `now`, so the half minute below passes without a wait.
  hub.ctx().wall_now = [&now] { return now; };
  Client client(hub.port());
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(client.send(http::verb::get, "/api/hub/status", "", {{"x-ovik-key", "stranger"}}).result_int(), 401);
  now += 30'000;
  // The second call is refused as the first was: the refresh it might ask for does not change its
  // own answer.
  EXPECT_EQ(client.send(http::verb::get, "/api/hub/status", "", {{"x-ovik-key", "stranger"}}).result_int(), 401);
  const std::string log = ::testing::internal::GetCapturedStderr();
  const std::string line = "hub: an unknown key was presented - refreshing the member keys";
  const auto first = log.find(line);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
  EXPECT_TRUE(hub.ctx().key_sync_wake.try_take());
  // One wake was raised for two refused calls, so a second take finds nothing.
  EXPECT_FALSE(hub.ctx().key_sync_wake.try_take());
}

// A member that leaves its position long poll gives back its listener count as it goes, not when
// the wait would have ended, and the position poll goes back to its slow pace.
TEST(RouteTable, AnAbandonedPositionPollStopsCountingAndThePositionPollSlowsAgain) {
  using namespace std::chrono_literals;
  ServedHub hub;
  hub.ctx().member_keys.unshared() = {{"k-mon", "u4", "monitor"}};
  auto http = hub::make_lan_http_client(hub::LanHttpOptions{});
  ASSERT_TRUE(http);
  hub::GpsPoller poller(hub.ctx(), std::move(*http));
  // Runs a single position poll to its end and gives the pause it asks for before the next one.
  // With no listener that is 60 s, with one it is 10 s.
  const auto pause = [&] { return testing_support::run_to_end(poller.poll_once()); };
  EXPECT_EQ(pause(), 60s);
  {
    // A bare socket, as Client::send would block until the long poll is answered. Leaving this
    // block closes the socket, and that is how the member goes away.
    boost::asio::io_context io;
    boost::asio::ip::tcp::socket watcher(io);
    watcher.connect({boost::asio::ip::make_address("127.0.0.1"), hub.port()});
    const std::string_view request =
        "GET /api/hub/gps/live?since=0&wait=25 HTTP/1.1\r\nHost: 127.0.0.1\r\nx-ovik-key: k-mon\r\n\r\n";
    boost::asio::write(watcher, boost::asio::buffer(request));
    // The request is served on another thread, so the count has to be seen at 1 before the pause
    // is asked for; otherwise the poll could still find no listener.
    ASSERT_TRUE(testing_support::eventually([&] { return hub.ctx().live_listeners.load() == 1; }, 60s));
    EXPECT_EQ(pause(), 10s);
  }
  // Well within the 25 s the poll would otherwise have waited.
  EXPECT_TRUE(testing_support::eventually([&] { return hub.ctx().live_listeners.load() == 0; }, 20s));
  EXPECT_EQ(pause(), 60s);
}

}  // namespace
