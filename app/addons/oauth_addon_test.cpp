#include "app/addons/oauth_addon.hpp"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/addons/app_addons.hpp"
#include "testing/asset_fixture.hpp"

namespace app {
namespace {

using json = nlohmann::json;
using boost::asio::ip::tcp;

struct WaitingApp : AppHandle {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<std::string, json>> events;
  void emit(std::string_view event, json payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, std::move(payload));
    changed.notify_all();
  }
  std::optional<std::pair<std::string, json>> first() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(30), [&] { return !events.empty(); });
    if (events.empty()) return std::nullopt;
    return events.front();
  }
};

// One plain HTTP exchange as a browser makes it; the answer whole, or nothing when refused.
std::optional<std::string> browser_exchange(std::uint16_t port, const std::string& request) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return std::nullopt;
  boost::asio::write(socket, boost::asio::buffer(request), ec);
  std::string answer;
  boost::asio::read(socket, boost::asio::dynamic_buffer(answer), ec);
  return answer;
}

class Oauth : public ::testing::Test {
 protected:
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{2, 1};
  std::shared_ptr<WaitingApp> app = std::make_shared<WaitingApp>();
  AddonHost host{context, runtime, app, nullptr};
  std::unique_ptr<Addon> addon = make_oauth_addon();

  void SetUp() override { ASSERT_TRUE(addon->initialize(host)); }
  // The listener's task may still be winding down on the run time's threads once its port closed;
  // those threads end before the add-on goes, as the app ends its run time before its add-ons.
  void TearDown() override { runtime.stop(); }

  Answer call(std::string command, json args) {
    std::optional<Answer> answer;
    NativeCall c{"plugin:oauth|" + command, std::move(args), app, [&](Answer a) { answer = std::move(a); }};
    EXPECT_TRUE(addon->handle(command, c));
    return answer.value_or(std::unexpected(std::string("no answer")));
  }
};

std::string report(std::uint16_t port, const std::string& url) {
  return "POST /__ovik_oauth/url HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(url.size()) + "\r\n\r\n" + url;
}

TEST_F(Oauth, TheFirstFreePortCatchesTheAttemptsRedirectWithItsFragmentAndThenCloses) {
  // The first port asked for is taken.
  boost::asio::io_context io;
  tcp::acceptor taken(io, {boost::asio::ip::address_v4::loopback(), 0});
  std::uint16_t busy = taken.local_endpoint().port();
  auto started =
      call("start",
           {{"config", {{"ports", {busy, 14205}}, {"response", "Signed in </script> — close this"}, {"state", "s1"}}}});
  ASSERT_TRUE(started) << started.error();
  ASSERT_EQ(*started, 14205);

  // The redirect: the server sees no fragment, so the browser gets the page that reports its
  // whole address, and the configured text safe inside it.
  auto page = browser_exchange(14205, "GET /callback?state=s1 HTTP/1.1\r\nHost: 127.0.0.1:14205\r\n\r\n");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("HTTP/1.1 200"), std::string::npos) << *page;
  EXPECT_NE(page->find("location.href"), std::string::npos);
  EXPECT_NE(page->find("Content-Security-Policy: default-src 'none'; script-src 'nonce-"), std::string::npos);
  EXPECT_EQ(page->find("</script> —"), std::string::npos);
  EXPECT_NE(page->find("Signed in \\u003c/script> \\u2014 close this"), std::string::npos);
  EXPECT_TRUE(app->events.empty());

  // An address of another origin is not taken for the redirect.
  auto foreign = browser_exchange(14205,
                                  "POST /__ovik_oauth/url HTTP/1.1\r\nHost: x\r\nContent-Length: 22\r\n\r\n"
                                  "https://evil.example/x");
  ASSERT_TRUE(foreign);
  EXPECT_NE(foreign->find("HTTP/1.1 400"), std::string::npos);

  const std::string url = "http://127.0.0.1:14205/callback?state=s1#access_token=t0k&expires_in=3600";
  auto reported = browser_exchange(14205, report(14205, url));
  ASSERT_TRUE(reported);
  EXPECT_NE(reported->find("HTTP/1.1 204"), std::string::npos);
  auto event = app->first();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->first, "oauth://url");
  EXPECT_EQ(event->second, url);

  // One redirect only: the port is closed now.
  for (int i = 0; i < 3000 && browser_exchange(14205, "GET / HTTP/1.1\r\n\r\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(browser_exchange(14205, "GET / HTTP/1.1\r\n\r\n"));
}

// Any program on the computer can reach the port first: what it posts is answered and ignored,
// the connections it leaves idle are closed or give way, and the attempt's own redirect still
// gets through.
TEST_F(Oauth, NoOtherProgramCanEndTheAttemptOrHoldItsPortShut) {
  auto started = call("start", {{"config", {{"ports", {14206}}, {"response", "ok"}, {"state", "a1b2"}}}});
  ASSERT_TRUE(started) << started.error();
  const std::uint16_t port = 14206;

  // More idle connections than the listener serves at once, none sending a thing.
  boost::asio::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 40; ++i) {
    idle.emplace_back(io);
    idle.back().connect({boost::asio::ip::address_v4::loopback(), port});
  }
  for (const std::string url :
       {"http://127.0.0.1:14206/", "http://127.0.0.1:14206/?state=other#id_token=forged",
        "http://127.0.0.1:14206/#state=a1b&id_token=forged", "http://localhost:14206/?code=x&state=a1b2x"}) {
    auto stranger = browser_exchange(port, report(port, url));
    ASSERT_TRUE(stranger) << url;
    EXPECT_NE(stranger->find("HTTP/1.1 204"), std::string::npos) << url << ": " << *stranger;
  }
  auto page = browser_exchange(port, "GET /?state=a1b2 HTTP/1.1\r\nHost: 127.0.0.1:14206\r\n\r\n");
  ASSERT_TRUE(page);
  EXPECT_NE(page->find("HTTP/1.1 200"), std::string::npos);
  const std::string url = "http://127.0.0.1:14206/?state=ignored#id_token=t0k&state=a1b2";
  auto real = browser_exchange(port, report(port, url));
  ASSERT_TRUE(real);
  EXPECT_NE(real->find("HTTP/1.1 204"), std::string::npos);
  auto event = app->first();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->second, url);
  {
    std::lock_guard lock(app->mutex);
    EXPECT_EQ(app->events.size(), 1u);
  }
  // The idle connections were closed: the oldest to make room, the others with the listener.
  for (auto& socket : idle) {
    char byte;
    boost::system::error_code ec;
    socket.read_some(boost::asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset) << ec.message();
  }
}

TEST_F(Oauth, AConnectionThatSendsNoHeadIsClosedAndWithoutAStateEveryAddressGoesToThePage) {
  auto started = call("start", {{"config", {{"ports", {14207}}}}});
  ASSERT_TRUE(started) << started.error();
  boost::asio::io_context io;
  tcp::socket silent(io);
  silent.connect({boost::asio::ip::address_v4::loopback(), 14207});
  char byte;
  boost::system::error_code ec;
  silent.read_some(boost::asio::buffer(&byte, 1), ec);
  EXPECT_EQ(ec, boost::asio::error::eof);

  // The page judges every address itself and cancels the listener when its attempt ends.
  for (const std::string url : {"http://127.0.0.1:14207/?state=x", "http://127.0.0.1:14207/#state=y"}) {
    ASSERT_TRUE(browser_exchange(14207, report(14207, url)));
  }
  std::unique_lock lock(app->mutex);
  app->changed.wait_for(lock, std::chrono::seconds(30), [&] { return app->events.size() == 2; });
  ASSERT_EQ(app->events.size(), 2u);
  EXPECT_EQ(app->events[1].second, "http://127.0.0.1:14207/#state=y");
  lock.unlock();
  EXPECT_TRUE(browser_exchange(14207, "GET / HTTP/1.1\r\n\r\n"));
}

TEST(OauthRedirectParam, ReadsTheFragmentFirstThenTheQueryAsFormData) {
  const struct {
    const char* url;
    std::optional<std::string> state;
  } cases[] = {
      {"http://127.0.0.1:1/?state=q#state=f", "f"},
      {"http://127.0.0.1:1/?state=q#id_token=t", "q"},
      {"http://127.0.0.1:1/?a=1&state=a%2Bb+c&state=second", "a+b c"},
      {"http://127.0.0.1:1/#state=%zz", "%zz"},
      {"http://127.0.0.1:1/?state", ""},
      {"http://127.0.0.1:1/?xstate=1&stat=2", std::nullopt},
      {"http://127.0.0.1:1/", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(oauth_redirect_param(c.url, "state"), c.state) << c.url;
}

TEST_F(Oauth, CancelClosesTheListenerAndBadArgumentsAreNamed) {
  auto started = call("start", {{"config", json::object()}});
  ASSERT_TRUE(started) << started.error();
  std::uint16_t port = started->get<std::uint16_t>();
  EXPECT_NE(port, 0);
  EXPECT_TRUE(browser_exchange(port, "GET /x HTTP/1.1\r\n\r\n"));
  EXPECT_EQ(call("cancel", {{"port", port}}), Answer(nullptr));
  for (int i = 0; i < 3000 && browser_exchange(port, "GET / HTTP/1.1\r\n\r\n"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(browser_exchange(port, "GET / HTTP/1.1\r\n\r\n"));

  EXPECT_EQ(
      call("start", json::object()).error(),
      "invalid args `config` for command `plugin:oauth|start`: command plugin:oauth|start missing required key config");
  EXPECT_EQ(call("start", {{"config", {{"ports", {0}}}}}).error(), "0 is not a port number");
  tcp::acceptor taken(runtime.io(), {boost::asio::ip::address_v4::loopback(), 0});
  auto busy = taken.local_endpoint().port();
  auto refused = call("start", {{"config", {{"ports", {busy}}}}});
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not listen for the sign-in on 127.0.0.1 (ports " +
                                          std::to_string(busy) + "): "))
      << refused.error();
}

}  // namespace
}  // namespace app
