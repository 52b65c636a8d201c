// GET /api/hub/ping on fresh, registered and damaged hubs; identity and bootstrap behind the gate.

#include "hub/api/setup_gate.hpp"

#include <optional>
#include <regex>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace {

using testing_support::TempDir;

TEST(Ping, AnswersFromHubJsonAndTheSetupWindow) {
  struct Case {
    const char* name;
    std::optional<hub::HubConfig> config;  // none: no hub.json
    const char* file_text;                 // written instead when set
    bool window_closed;
    const char* body;
  };
  // Saved through save_hub_config, unlike the damaged case, whose text is no JSON and has to be
  // written to the file directly.
  hub::HubConfig registered;
  registered.vid = "v1";
  registered.token = "secret";
  hub::HubConfig vid_only;
  vid_only.vid = "v1";
  const Case cases[] = {
      {"fresh", std::nullopt, nullptr, false,
       R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"fresh, window closed", std::nullopt, nullptr, true,
       R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"registered", registered, nullptr, false,
       R"({"adoptable":false,"configDamaged":false,"ok":true,"registered":true,"version":"0.3.61"})"},
      {"vid without token", vid_only, nullptr, false,
       R"({"adoptable":true,"configDamaged":false,"ok":true,"registered":false,"version":"0.3.61"})"},
      {"damaged", std::nullopt, "{ not json", false,
       R"({"adoptable":false,"configDamaged":true,"ok":true,"registered":false,"version":"0.3.61"})"},
  };
  for (const auto& c : cases) {
    // Each case gets its own state base, so no hub.json carries over from the one before.
    TempDir state;
    if (c.config) {
      ASSERT_TRUE(hub::save_hub_config(state.path(), *c.config)) << c.name;
    }
    if (c.file_text) {
      // Nothing has been saved in this state base, so the directory has to be made before the text
      // can be written.
      std::filesystem::create_directories(hub::hub_config_path(state.path()).parent_path());
      testing_support::write_file(hub::hub_config_path(state.path()), c.file_text);
    }
    auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
    // Moving the start back 901 s closes the window at once, without waiting and without a clock
    // to replace.
    if (c.window_closed) ctx->started_at = std::chrono::steady_clock::now() - std::chrono::seconds(901);
    const auto reply = hub::route_ping(*ctx);
    EXPECT_EQ(reply.status, 200) << c.name;
    EXPECT_EQ(reply.body, c.body) << c.name;
  }
}

TEST(Ping, WindowIncludesItsLastInstant) {
  TempDir state;
  auto ctx = hub::build_hub_context(state.path(), "https://cloud.invalid");
  // The time is passed in as an argument, so the last instant can be tested exactly: 900 s is
  // inside and 900 s plus 1 ns is outside.
  EXPECT_TRUE(hub::inside_setup_window(*ctx, ctx->started_at + std::chrono::seconds(900)));
  EXPECT_FALSE(
      hub::inside_setup_window(*ctx, ctx->started_at + std::chrono::seconds(900) + std::chrono::nanoseconds(1)));
}

namespace asio = boost::asio;

// The .invalid domain is reserved and never resolves, so this context cannot reach a real cloud.
std::shared_ptr<hub::HubContext> context_over(const TempDir& state) {
  return hub::build_hub_context(state.path(), "https://cloud.invalid");
}

// The request carries no headers, hence no Origin, so the gate goes straight to the configuration
// and the caller's address. The port plays no part in its rules.
hub::HttpRequest request_from(std::string_view peer, std::string body = {}) {
  hub::HttpRequest request;
  request.peer = {asio::ip::make_address(peer), 40000};
  request.body = std::move(body);
  return request;
}

// Runs one route to its end on an io_context of its own. io.run() returns once the coroutine has
// finished, so get() does not block, and it rethrows whatever the route threw. The route holds
// references to the context and the request, which must therefore live until this returns.
template <typename Route>
hub::ApiReply run_route(hub::HubContext& ctx, const hub::HttpRequest& request, Route route) {
  asio::io_context io;
  auto reply = asio::co_spawn(io, route(ctx, request), asio::use_future);
  io.run();
  return reply.get();
}

// The blanks around the name and the missing heartbeat are deliberate: the stored record must show
// "Kestrel" and 60.
constexpr std::string_view claim_body = R"({"vid":"v1","name":" Kestrel ","token":"tok"})";

TEST(SetupRoutes, IdentityFromLoopbackIsMadeOnceAndStored) {
  TempDir state;
  auto ctx = context_over(state);
  ctx->started_at -= std::chrono::hours(1);  // loopback does not depend on the window
  const auto reply = run_route(*ctx, request_from("127.0.0.1"), hub::route_identity);
  EXPECT_EQ(reply.status, 200);
  std::smatch id;
  // The raw string needs its own delimiter because the pattern contains a closing parenthesis
  // followed by a quote, which would end a plain one early.
  ASSERT_TRUE(std::regex_match(reply.body, id, std::regex(R"re(\{"hubId":"(hub_[0-9a-f]{24})"\})re"))) << reply.body;
  EXPECT_EQ(hub::load_hub_config(state.path()).hub_id, id[1].str());
  EXPECT_EQ(run_route(*ctx, request_from("127.0.0.1"), hub::route_identity).body, reply.body);
}

TEST(SetupRoutes, LanClaimOnlyInsideTheWindow) {
  TempDir state;
  auto ctx = context_over(state);
  const auto lan_caller = request_from("10.77.0.2", std::string(claim_body));
  ctx->started_at = std::chrono::steady_clock::now() - std::chrono::seconds(901);
  auto closed = run_route(*ctx, lan_caller, hub::route_bootstrap);
  EXPECT_EQ(closed.status, 403);
  EXPECT_EQ(closed.body, hub::api_error_reply(403, hub::setup_refusal_sentence(hub::SetupRefusal::WindowClosed)).body);
  EXPECT_EQ(run_route(*ctx, lan_caller, hub::route_identity).status, 403);
  // Neither refused call may write anything; identity in particular must not store an id for a
  // caller it turned away.
  EXPECT_FALSE(std::filesystem::exists(hub::hub_config_path(state.path())));

  // One second short of the end, which leaves the call time to reach the gate while the window is
  // still open.
  ctx->started_at = std::chrono::steady_clock::now() - std::chrono::seconds(899);
  const auto accepted = run_route(*ctx, lan_caller, hub::route_bootstrap);
  EXPECT_EQ(accepted.status, 200) << accepted.body;
  const auto stored = hub::load_hub_config(state.path());
  EXPECT_EQ(stored.vid, "v1");
  EXPECT_EQ(stored.name, "Kestrel");
  EXPECT_EQ(stored.token, "tok");
  EXPECT_TRUE(stored.enabled);
  EXPECT_EQ(stored.heartbeat_secs, 60u);
  EXPECT_TRUE(accepted.body.starts_with(R"({"hubId":")" + stored.hub_id + R"(","vid":"v1","name":"Kestrel")"))
      << accepted.body;
}

TEST(SetupRoutes, BadBodyIsReadOnlyAfterTheGate) {
  TempDir state;
  auto ctx = context_over(state);
  // The same broken body gives 403 here and 422 from loopback, which shows that the gate answers
  // before the body is parsed.
  EXPECT_EQ(run_route(*ctx, request_from("10.88.0.2", "{"), hub::route_bootstrap).status, 403);
  const auto bad = run_route(*ctx, request_from("127.0.0.1", "{"), hub::route_bootstrap);
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.body.starts_with(R"({"error":"invalid JSON body: )")) << bad.body;
}

// Two claims that both passed the gate: the one that gets the lock second finds the hub claimed.
TEST(SetupRoutes, RacingClaimsCannotBothLand) {
  TempDir state;
  auto ctx = context_over(state);
  asio::io_context io;
  // Taken before either route starts, so that neither can claim the hub while the other is still
  // at the gate.
  auto held = ctx->config_lock.try_lock();
  ASSERT_TRUE(held.owns());
  // Named variables, because both coroutines keep a reference to their request while they are
  // suspended on the lock.
  const auto first = request_from("127.0.0.1", R"({"vid":"v1","name":"","token":"first"})");
  const auto second = request_from("10.77.0.2", R"({"vid":"v2","name":"","token":"second"})");
  auto a = asio::co_spawn(io, hub::route_bootstrap(*ctx, first), asio::use_future);
  auto b = asio::co_spawn(io, hub::route_bootstrap(*ctx, second), asio::use_future);
  io.run_for(std::chrono::milliseconds(50));  // both are past the gate, waiting for the lock
  held.release();
  // An io_context that has stopped returns from run() at once until it is restarted, and the timed
  // run above may have left it so.
  io.restart();
  io.run();
  const auto ra = a.get(), rb = b.get();
  // The first to wait gets the lock first and lands its claim; the second loads the file
  // afterwards, finds the vid and token there and is told 409, although the gate had admitted it.
  EXPECT_EQ(ra.status, 200) << ra.body;
  EXPECT_EQ(rb.status, 409);
  EXPECT_EQ(rb.body, R"({"error":"this hub is already set up; rotate its credential instead"})");
  EXPECT_EQ(hub::load_hub_config(state.path()).token, "first");
}

}  // namespace
