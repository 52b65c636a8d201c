// The LinkTap push route: the sender is checked before anything is made of the body.

#include "hub/api/linktap_push_route.hpp"

#include <chrono>
#include <future>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;

TEST(LinkTapPushRoute, APushFromAnyoneElseLeavesNothingBehindItsAnswer) {
  testing_support::TempDir state;
  HubConfig config;
  config.linktap.host = "10.77.0.2:80";
  ASSERT_TRUE(save_hub_config(state.path(), config));
  const auto ctx = build_hub_context(state.path(), "https://cloud.invalid");
  for (const char* peer : {"10.77.0.3", "127.0.0.1", "10.77.0.2"}) {
    HttpRequest request;
    request.method = "POST";
    request.path = "/api/hub/linktap/push";
    request.peer = {asio::ip::make_address(peer), 40000};
    request.body = std::string(http_body_limit, ' ');
    asio::io_context io;
    auto answer = asio::co_spawn(io, route_linktap_push(ctx, request), asio::use_future);
    while (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) io.run_one();
    const auto response = answer.get();
    EXPECT_EQ(response.status, 200) << peer;
    EXPECT_EQ(response.body, "ok") << peer;
    // No task with a copy of the body is left to run for anyone but the gateway.
    if (std::string_view(peer) != "10.77.0.2") {
      EXPECT_EQ(io.run(), 0u) << peer;
    }
  }
}

}  // namespace
}  // namespace hub
