/*
 * Tests the endpoint rules with fixed times and local atomics, so the results do not depend on a
 * clock. The settings tests send JSON text through read_req into config_req_fault or
 * apply_config_req, so they also rely on the parser leaving absent keys unset. Several tests reuse
 * one config or atomic from step to step, each starting from the state the last one left, so the
 * order of their lines matters.
 */
#include "hub/api/hub_endpoint_rules.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace hub {
namespace {

// A body that does not parse fails the test but not the process: the empty request is returned
// instead of reading a missing result.
ConfigReq read_req(std::string_view body) {
  auto r = parse_json_body<ConfigReq>(body);
  EXPECT_TRUE(r) << body;
  return r ? *r : ConfigReq{};
}

TEST(HubEndpointRules, SettingsChecksInOrder) {
  // An empty fault stands for no refusal. The row with both an empty name and a heartbeat of 10
  // pins the order, as only the heartbeat is reported.
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {R"({"heartbeatSecs":14})", "heartbeatSecs must be at least 15"},
      {R"({"heartbeatSecs":15})", ""},
      {R"({"noncePingSecs":0})", ""},
      {R"({"noncePingSecs":60})", ""},
      {R"({"noncePingSecs":3600})", ""},
      {R"({"noncePingSecs":59})", "noncePingSecs must be 0 (use the default 900) or between 60 and 3600"},
      {R"({"noncePingSecs":3601})", "noncePingSecs must be 0 (use the default 900) or between 60 and 3600"},
      {R"({"name":"   "})", "name must not be empty"},
      {R"({"name":"","heartbeatSecs":10})", "heartbeatSecs must be at least 15"},
      {R"({})", ""},
  };
  for (const auto& c : cases) {
    const auto fault = config_req_fault(read_req(c.body));
    EXPECT_EQ(fault.value_or(""), c.fault) << c.body;
  }
}

TEST(HubEndpointRules, SettingsChangeOnlyWhatIsGiven) {
  HubConfig config;
  config.name = "Old";
  config.heartbeat_secs = 60;
  config.shelly_secret = "s";
  config.token = "t";
  // The blank secret is trimmed to an empty string but still counts as given, so it replaces "s";
  // the heartbeat and token are absent and must stay.
  apply_config_req(config, read_req(R"({"name":"  New  ","webUiEnabled":false,"shellySecret":"  "})"));
  EXPECT_EQ(config.name, "New");
  EXPECT_EQ(config.heartbeat_secs, 60u);
  EXPECT_TRUE(config.web_ui_disabled);
  EXPECT_EQ(config.shelly_secret, "");  // an empty secret clears it
  EXPECT_EQ(config.token, "t");
  apply_config_req(config, read_req(R"({"enabled":true,"noncePingSecs":120,"heartbeatSecs":20})"));
  EXPECT_TRUE(config.enabled);
  EXPECT_EQ(config.nonce_ping_secs, 120u);
  EXPECT_EQ(config.heartbeat_secs, 20u);
}

TEST(HubEndpointRules, AGatewayAddressIsAHostWithAnOptionalPortAndANewOneDropsTheOldIds) {
  const std::string fault = "linktapHost must be a host name or IPv4 address with an optional :port";
  // Outer spaces are trimmed before the check, while an inner space, a scheme, port 0 and port
  // 65536 are refused.
  struct Case {
    std::string_view body, fault;
  } cases[] = {
      {R"({"linktapHost":"10.77.0.20"})", ""},
      {R"({"linktapHost":" gw.boat.lan:8080 "})", ""},
      {R"({"linktapHost":""})", ""},
      {R"({"linktapHost":"10.77.0.20:0"})", fault},
      {R"({"linktapHost":"10.77.0.20:65536"})", fault},
      {R"({"linktapHost":"http://10.77.0.20/"})", fault},
      {R"({"linktapHost":"gw lan"})", fault},
  };
  for (const auto& c : cases) EXPECT_EQ(config_req_fault(read_req(c.body)).value_or(""), c.fault) << c.body;

  HubConfig config;
  config.linktap = {"10.77.0.20", "G1", {"A1"}};
  // The host is compared after trimming, so spaces alone do not drop the ids.
  apply_config_req(config, read_req(R"({"linktapHost":" 10.77.0.20 "})"));
  EXPECT_EQ(config.linktap, (LinkTapConfig{"10.77.0.20", "G1", {"A1"}}));  // the same gateway
  apply_config_req(config, read_req(R"({"linktapHost":"10.77.0.21:80"})"));
  EXPECT_EQ(config.linktap, (LinkTapConfig{"10.77.0.21:80", "", {}}));  // the gateway is asked for its own
  // Clearing the address is also a change of host, so the ids go with it.
  apply_config_req(config, read_req(R"({"linktapHost":""})"));
  EXPECT_EQ(config.linktap, LinkTapConfig{});
  apply_config_req(config, read_req(R"({"name":"x"})"));
  EXPECT_EQ(config.linktap, LinkTapConfig{});
}

TEST(HubEndpointRules, RefreshCoalescesWithinFiveSeconds) {
  std::atomic<std::int64_t> last{0};
  EXPECT_TRUE(accept_refresh(last, 10'000));
  // 14999 - 10000 = 4999 is still inside the window. The refused call stores nothing, so the 5000
  // ms run from the accepted refresh.
  EXPECT_FALSE(accept_refresh(last, 14'999));
  EXPECT_EQ(last, 10'000);
  EXPECT_TRUE(accept_refresh(last, 15'000));
  // A clock set back: the signed difference is negative, so refreshes stay coalesced until it passes.
  EXPECT_FALSE(accept_refresh(last, 1'000));
  // Zero means no refresh yet; without that case, a time of 1 would be only 1 ms later and be
  // coalesced.
  std::atomic<std::int64_t> never{0};
  EXPECT_TRUE(accept_refresh(never, 1));
}

TEST(HubEndpointRules, WatchLeaseLength) {
  const double inf = std::numeric_limits<double>::infinity();
  // 5 and -3 are raised to 30 s and 1000 is lowered to 300 s, but infinity takes the 120 s default
  // instead of the upper limit.
  struct Case {
    std::optional<double> secs;
    std::int64_t ms;
  } cases[] = {{std::nullopt, 120'000}, {5, 30'000},    {1000, 300'000}, {-3, 30'000},
               {45.5, 45'500},          {inf, 120'000}, {NAN, 120'000}};
  for (const auto& c : cases) EXPECT_EQ(watch_lease_ms(c.secs), c.ms) << c.secs.value_or(-1);
  EXPECT_TRUE(is_blank_body(""));
  EXPECT_TRUE(is_blank_body(" \t\r\n"));
  EXPECT_FALSE(is_blank_body(" x"));
  // A vertical tab is not one of the four blank characters, so it counts as content.
  EXPECT_FALSE(is_blank_body("\v"));
}

TEST(HubEndpointRules, WatchLeaseOnlyMovesForward) {
  std::atomic<std::int64_t> until{0};
  auto r = raise_watch_lease(until, 5000);
  EXPECT_EQ(r.before, 0);
  EXPECT_EQ(r.after, 5000);
  // An earlier end leaves the atomic alone and returns the current end twice.
  r = raise_watch_lease(until, 4000);
  EXPECT_EQ(r.before, 5000);
  EXPECT_EQ(r.after, 5000);
  EXPECT_EQ(until, 5000);
}

}  // namespace
}  // namespace hub
