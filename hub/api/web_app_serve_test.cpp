#include "hub/api/web_app_serve.hpp"

#include <optional>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "hub/core/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::write_file;

TEST(WebAppRoute, ReadsTheSwitchAndTheInstalledAppAfreshForEachRequest) {
  testing_support::TempDir state;
  auto ctx = build_hub_context(state.path(), "https://cloud.invalid");
  boost::asio::io_context io;
  auto get = [&](std::string path) {
    HttpRequest request;
    request.method = "GET";
    request.path = std::move(path);
    std::optional<HttpResponse> out;
    boost::asio::co_spawn(
        io, [&]() -> boost::asio::awaitable<void> { out = co_await route_web_app(*ctx, request); },
        boost::asio::detached);
    io.restart();
    io.run();
    return out.value();
  };

  EXPECT_EQ(get("/").status, 200);
  EXPECT_NE(get("/").body.find("has not downloaded the web app yet"), std::string::npos);

  // An install replaces the record; the next request serves it.
  write_file(state / "web/current", "1.0.0");
  write_file(state / "web/1.0.0/index.html", "<head></head>");
  write_file(state / "web/1.0.0/assets/a.css", "a{}");
  ctx->web_version.unshared() = installed_web_bundle(state.path());
  const HttpResponse index = get("/some/route");
  EXPECT_EQ(index.status, 200);
  EXPECT_EQ(index.body, "<head><script>window.__SW_HUB_SERVED__=true</script></head>");
  ASSERT_TRUE(index.headers.find("Cache-Control"));
  EXPECT_EQ(*index.headers.find("Cache-Control"), "no-cache");
  const HttpResponse css = get("/assets/a.css");
  EXPECT_EQ(css.body, "a{}");
  EXPECT_EQ(*css.headers.find("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(*css.headers.find("Cache-Control"), "public, max-age=31536000, immutable");

  ctx->web_ui_disabled = true;
  const HttpResponse off = get("/assets/a.css");
  EXPECT_EQ(off.status, 404);
  EXPECT_NE(off.body.find("The local web app is turned off on this hub."), std::string::npos);
  EXPECT_FALSE(off.headers.find("Cache-Control"));

  ctx->web_ui_disabled = false;
  EXPECT_EQ(get("/assets/a.css").body, "a{}");
}

TEST(WebAppRoute, ConsoleResponseCarriesOnlyItsContentType) {
  const HttpResponse page = route_console_response();
  EXPECT_EQ(page.status, 200);
  ASSERT_EQ(page.headers.fields.size(), 1u);
  EXPECT_EQ(page.headers.fields[0].first, "Content-Type");
  EXPECT_EQ(page.headers.fields[0].second, "text/html; charset=utf-8");
}

}  // namespace
}  // namespace hub
