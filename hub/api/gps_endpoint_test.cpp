/*
 * Drives the GPS settings endpoint through the real dispatcher against a configuration in a
 * temporary directory. Each request runs to completion before its reply is examined; the tests
 * then compare the reply, the configuration loaded back from disk and the pending poll wake.
 * Requests within one test build on what earlier ones stored.
 */
#include "hub/api/gps_endpoint.hpp"

#include <future>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <nlohmann/json.hpp>

#include "hub/api/dispatcher.hpp"
#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;

struct Hub {
  testing_support::TempDir state;
  // Declared after the directory it uses, so it is destroyed first.
  std::shared_ptr<HubContext> ctx = build_hub_context(state.path(), "https://cloud.invalid");

  ApiReply post(std::string role, std::string body) {
    asio::io_context io;
    const MemberIdentity member{"u1", std::move(role)};
    // Through the dispatcher, which applies the endpoint's gate.
    auto future =
        asio::co_spawn(io, dispatch_hub_endpoint(*ctx, member, "POST", "/api/hub/gps", body), asio::use_future);
    // Returns once the coroutine has finished, so get() does not block; an exception thrown in the
    // endpoint surfaces there. The member and body live in this frame throughout, as the
    // dispatcher refers to them.
    io.run();
    return future.get();
  }
  GpsConfig stored() { return load_hub_config(state.path()).gps; }
};

TEST(GpsSource, OwnerStoresTheSourceAndWakesThePoll) {
  Hub hub;
  const auto reply = hub.post(
      "owner", R"({"kind":" nmea ","host":" 127.0.0.1\t","port":10110,"devId":" ovi_gps_t ","protocol":" UDP ",)"
               R"("username":" skipper ","password":" p w "})");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(nlohmann::json::parse(reply.body)["gps"],
            nlohmann::json::parse(R"({"kind":"nmea","host":"127.0.0.1","port":10110,"protocol":"udp",)"
                                  R"("username":"skipper","devId":"ovi_gps_t","enabled":true,"hasPassword":true})"));
  // The parsed comparison above ignores member order, so the raw text is searched as well.
  EXPECT_NE(reply.body.find(R"("gps":{"kind":"nmea","host":"127.0.0.1","port":10110,"protocol":"udp")"),
            std::string::npos);  // in the status view's member order
  // The reply reports hasPassword and must not contain the password itself.
  EXPECT_EQ(reply.body.find("p w"), std::string::npos);
  const auto gps = hub.stored();
  EXPECT_EQ(gps.kind, "nmea");
  EXPECT_EQ(gps.host, "127.0.0.1");
  EXPECT_EQ(gps.password, " p w ");  // passwords are kept exactly
  EXPECT_TRUE(gps.enabled);
  // The save left a wake pending for the poll.
  EXPECT_TRUE(hub.ctx->gps_wake.try_take());

  // An empty object clears the names and the port but keeps the credentials and the protocol.
  EXPECT_FALSE(nlohmann::json::parse(hub.post("coowner", "{}").body).contains("gps"));  // no host, no view
  const auto cleared = hub.stored();
  EXPECT_EQ(cleared.kind, "");
  EXPECT_EQ(cleared.host, "");
  EXPECT_EQ(cleared.port, 0);
  EXPECT_EQ(cleared.username, "skipper");
  EXPECT_EQ(cleared.password, " p w ");
  EXPECT_EQ(cleared.protocol, "udp");
  EXPECT_TRUE(cleared.enabled);

  // Empty strings act differently here: the username is cleared, the password stays " p w ".
  hub.post("owner", R"({"host":"10.0.0.9","password":"","username":"","enabled":false})");
  const auto kept = hub.stored();
  EXPECT_EQ(kept.password, " p w ");
  EXPECT_EQ(kept.username, "");
  EXPECT_FALSE(kept.enabled);
}

TEST(GpsSource, RefusedBeforeTheBodyIsRead) {
  Hub hub;
  // Role names are case-sensitive, so "Owner" is refused like the others. The body is invalid on
  // purpose: had it been parsed first, the status would be 422 instead of 403.
  for (const auto* role : {"admin", "control", "monitor", "Owner"}) {
    const auto reply = hub.post(role, "not json");
    EXPECT_EQ(reply.status, 403) << role;
    EXPECT_EQ(reply.body, R"({"error":"configuring the GPS source needs a co-owner or the owner"})") << role;
  }
  const auto bad = hub.post("owner", "not json");
  EXPECT_EQ(bad.status, 422);
  // Searching backwards from position 0 makes this a prefix test, leaving the parser's own wording
  // free.
  EXPECT_EQ(bad.body.rfind(R"({"error":"invalid JSON body: )", 0), 0u) << bad.body;
  // Neither the refusals nor the failed parse may wake the poll.
  EXPECT_FALSE(hub.ctx->gps_wake.try_take());
}

}  // namespace
}  // namespace hub
