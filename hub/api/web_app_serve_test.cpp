/*
 * Runs the web-app route as a coroutine and checks the finished HTTP responses, headers included.
 * Most requests run on a fresh one-thread run time through serve, while the hub context lives on
 * between them, so a change to it must show in the next response. Two tests drive the coroutine by
 * hand: one holds up the blocking pool, the other uses an executor without such a pool. The last
 * test checks the console response.
 */
#include "hub/api/web_app_serve.hpp"

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "hub/core/runtime.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::write_file;

HttpRequest get_request(std::string path) {
  HttpRequest request;
  request.method = "GET";
  request.path = std::move(path);
  return request;
}

// One request served on a run time of its own, as the hub serves it.
HttpResponse serve(HubContext& ctx, std::string path) {
  // The run time, the request and `out` are locals that the coroutine uses by reference, so
  // block_on has to see it through before this function returns.
  AsyncRuntime runtime(1);
  const HttpRequest request = get_request(std::move(path));
  std::optional<HttpResponse> out;
  runtime.block_on([&]() -> boost::asio::awaitable<void> { out = co_await route_web_app(ctx, request); }());
  // Throws if the coroutine never stored a response, which fails the test instead of returning an
  // empty one.
  return out.value();
}

// Writes the files first, since the record is loaded from them, then puts the record into the
// context directly. Call it while no request is running on that context.
void install_app(const testing_support::TempDir& state, HubContext& ctx) {
  write_file(state / "web/current", "1.0.0");
  write_file(state / "web/1.0.0/index.html", "<head></head>");
  write_file(state / "web/1.0.0/assets/a.css", "a{}");
  ctx.web_version.unshared() = installed_web_bundle(state.path());
}

TEST(WebAppRoute, ReadsTheSwitchAndTheInstalledAppAfreshForEachRequest) {
  testing_support::TempDir state;
  auto ctx = build_hub_context(state.path(), "https://cloud.invalid");
  const auto get = [&](std::string path) { return serve(*ctx, std::move(path)); };

  // Nothing is installed yet, and the page that says so has status 200, so only the body tells it
  // from the app.
  EXPECT_EQ(get("/").status, 200);
  EXPECT_NE(get("/").body.find("has not downloaded the web app yet"), std::string::npos);

  // An install replaces the record; the next request serves it.
  install_app(state, *ctx);
  // No file has this name, so the index page answers. Its body is the "<head></head>" from
  // install_app with the marker script placed inside the head.
  const HttpResponse index = get("/some/route");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<head><script>window.__SW_HUB_SERVED__=true</script></head>");
  ASSERT_TRUE(index.headers.find("Cache-Control"));
  EXPECT_EQ(*index.headers.find("Cache-Control"), "no-cache");
  const HttpResponse css = get("/assets/a.css");
  EXPECT_EQ(css.body, "a{}");
  EXPECT_EQ(*css.headers.find("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(*css.headers.find("Cache-Control"), "public, max-age=31536000, immutable");

  // The switch is looked at before the installed app, so the path that has just returned a
  // stylesheet now gives the 404 page.
  ctx->web_ui_disabled = true;
  const HttpResponse off = get("/assets/a.css");
  EXPECT_EQ(off.status, 404);
  EXPECT_NE(off.body.find("The local web app is turned off on this hub."), std::string::npos);
  EXPECT_FALSE(off.headers.find("Cache-Control"));

  // Turning the app off left its record alone, so it is served again without a new install.
  ctx->web_ui_disabled = false;
  EXPECT_EQ(get("/assets/a.css").body, "a{}");
}

TEST(WebAppRoute, FilesAreReadOnTheRunTimesBlockingPool) {
  testing_support::TempDir state;
  auto ctx = build_hub_context(state.path(), "https://cloud.invalid");
  install_app(state, *ctx);
  AsyncRuntime runtime(1);  // one blocking thread, held below
  std::promise<void> release;
  std::atomic<bool> holding{false};
  // Takes up the only blocking thread until `release` is set. `holding` tells the test that the
  // thread is really taken, not that the job is merely queued.
  boost::asio::post(runtime.blocking_pool(), [&holding, gate = release.get_future()] {
    holding = true;
    gate.wait();
  });
  const HttpRequest request = get_request("/assets/a.css");
  std::optional<HttpResponse> css;
  // Starts as true so that the test fails if the check below is never reached.
  bool answered_while_held = true;
  runtime.block_on([&]() -> boost::asio::awaitable<void> {
    auto executor = co_await boost::asio::this_coro::executor;
    // Spawned detached, so that this coroutine can go on to watch the request while it is stuck.
    boost::asio::co_spawn(
        executor, [&]() -> boost::asio::awaitable<void> { css = co_await route_web_app(*ctx, request); },
        boost::asio::detached);
    boost::asio::steady_timer pause(executor);
    // Polls with a timer instead of waiting on the flag, because a blocking wait would stop the
    // thread that also has to run the request.
    while (!holding) {
      pause.expires_after(std::chrono::milliseconds(5));
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
    // The read waits behind the held thread: the run time's pool serves it, and its shutdown
    // waits for it.
    pause.expires_after(std::chrono::milliseconds(200));
    co_await pause.async_wait(boost::asio::use_awaitable);
    answered_while_held = css.has_value();
    // Must come before the loop below: the file read is queued behind the held job, so `css` would
    // otherwise never be set and the loop would not end.
    release.set_value();
    while (!css) {
      pause.expires_after(std::chrono::milliseconds(5));
      co_await pause.async_wait(boost::asio::use_awaitable);
    }
  }());
  EXPECT_FALSE(answered_while_held);
  ASSERT_TRUE(css);
  EXPECT_EQ(css->status, 200);
  EXPECT_EQ(css->body, "a{}");
}

TEST(WebAppRoute, WithoutABlockingPoolAFileIsNotFound) {
  testing_support::TempDir state;
  auto ctx = build_hub_context(state.path(), "https://cloud.invalid");
  install_app(state, *ctx);
  // A bare io_context belongs to no run time, so there is nowhere to read the file.
  boost::asio::io_context io;
  const HttpRequest request = get_request("/assets/a.css");
  std::optional<HttpResponse> out;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> { out = co_await route_web_app(*ctx, request); },
      boost::asio::detached);
  // Returns when no work is left, so the spawned coroutine has run to its end before `out` is
  // checked.
  io.run();
  ASSERT_TRUE(out);
  // The app is installed and the file exists, so the 404 comes from the absent pool alone.
  EXPECT_EQ(out->status, 404);
  EXPECT_EQ(out->body, "not found");
  EXPECT_EQ(*out->headers.find("Content-Type"), "text/plain; charset=utf-8");
}

TEST(WebAppRoute, ConsoleResponseCarriesItsContentTypeAndForbidsFramingSniffingAndReferrers) {
  const HttpResponse page = route_console_response();
  EXPECT_EQ(page.status, 200);
  // Compares the whole list, so the order counts and an extra header fails the test. Cache-Control
  // is absent because the console reply sets no caching.
  const std::vector<HttpHeaders::Field> expected = {{"Content-Type", "text/html; charset=utf-8"},
                                                    {"X-Frame-Options", "DENY"},
                                                    {"X-Content-Type-Options", "nosniff"},
                                                    {"Referrer-Policy", "no-referrer"}};
  EXPECT_EQ(page.headers.fields, expected);
}

}  // namespace
}  // namespace hub
