// Gateway discovery inside the test's own network namespace, whose LAN 10.77.0.0/24 lies wholly
// on loopback: fake gateways listen on port 80 of addresses in it, every other host refuses.

#include "hub/valves/linktap_discovery.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/net/lan_addresses.hpp"
#include "hub/valves/linktap_supervision.hpp"
#include "testing/valve_test_hub.hpp"

namespace hub {
namespace {

using namespace std::chrono_literals;
using namespace valve_test;
using Json = nlohmann::json;
using testing_support::FakeLinkTapGateway;

// A gateway that names itself only with a refusal to the bare ask, as some firmware does, and
// lists its valves when asked under its id.
// `announced` is the id as the gateway writes it, blanks and all.
FakeLinkTapGateway::Responder gateway_named(std::string gw_id, Json end_dev, std::string announced = {}) {
  // The two ids differ only where a test wants blanks around the announced one: " G9 " is
  // announced, but the valves are listed only to an ask under "G9".
  if (announced.empty()) announced = gw_id;
  return [gw_id, end_dev, announced](const std::string& body) -> std::optional<std::string> {
    // The non-zero "ret" makes this a failed reply, but read_gateway_reply keeps its JSON. The
    // probe must take the id from there without looking at `ok`.
    if (body == R"({"cmd":16})") return FakeLinkTapGateway::http_reply(Json{{"ret", 3}, {"gw_id", announced}}.dump());
    if (body == Json{{"cmd", 16}, {"gw_id", gw_id}}.dump()) {
      return FakeLinkTapGateway::http_reply(
          Json{{"ret", 0}, {"gw_id", gw_id}, {"end_dev", end_dev}, {"vol_unit", "L"}}.dump());
    }
    // Everything else ends here, including an ask under an id that was not trimmed, and the status
    // commands of the sweep.
    return FakeLinkTapGateway::http_reply(R"({"ret":1})");
  };
}

// Discovery gives up before its first probe when hub.json names a host, so a test that wants a
// scan has to empty the gateway settings first. A failed ASSERT leaves only this helper, not the
// test that called it.
void forget_gateway(ValveTestHub& hub) {
  HubConfig config = load_hub_config(hub.state.path());
  config.linktap = {};
  ASSERT_TRUE(save_hub_config(hub.state.path(), config));
}

bool has_line(const std::string& log, std::string_view line) {
  return log.find(line) != std::string::npos;
}

// The full line as search_ranges formats it for one /24: the block first, then its prefix length
// again in the advice.
constexpr std::string_view scanning =
    "linktap discovery: scanning 10.77.0.0/24 for a gateway (read-only cmd 16); a gateway outside this /24 - or "
    "across a router - needs its address set manually";

TEST(GatewayInfo, OnlyAnIdAndAtLeastOneUsableValve) {
  // The first row takes every path through the valve list: " V2 " is trimmed, the number 7 is
  // skipped, the empty text is dropped, and the 18 letters A to R are cut to 16, ending in P. Its
  // "ret" of 5 changes nothing, as parse_gateway_info never reads it. Each later row breaks a
  // single requirement and gives none.
  struct Case {
    const char* reply;
    std::optional<GatewayInfo> info;
  } cases[] = {
      {R"({"gw_id":" G9 ","end_dev":["V1"," V2 ",7,"","ABCDEFGHIJKLMNOPQR"],"ret":5})",
       GatewayInfo{"10.0.0.9", "G9", {"V1", "V2", "ABCDEFGHIJKLMNOP"}}},
      {R"({"gw_id":"G9","end_dev":[]})", std::nullopt},
      {R"({"gw_id":"G9","end_dev":[" ",1,null]})", std::nullopt},
      {R"({"gw_id":"G9","end_dev":"V1"})", std::nullopt},
      {R"({"gw_id":"G9"})", std::nullopt},
      {R"({"gw_id":" ","end_dev":["V1"]})", std::nullopt},
      {R"({"gw_id":9,"end_dev":["V1"]})", std::nullopt},
      {R"(["V1"])", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_gateway_info("10.0.0.9", Json::parse(c.reply)), c.info) << c.reply;
}

TEST(LinkTapDiscovery, TheOnlyGatewayIsAdoptedAndWatchedInTheSameSweep) {
  ValveTestHub hub;
  forget_gateway(hub);
  FakeLinkTapGateway found("10.77.0.9", 80);
  // The blanks and the number 3 are there to be cleaned away: what is stored must be the id "G9"
  // and the two valves "V1" and "V2".
  found.set_responder(gateway_named("G9", {"V1", " V2 ", 3}, " G9 "));
  LinkTapSupervisor supervisor(*hub.ctx, SupervisionSleeps{});
  ::testing::internal::CaptureStderr();
  hub.run(supervisor.sweep());
  const std::string log = ::testing::internal::GetCapturedStderr();
  // These lines follow one sweep through its stages: the scan, the answer, the saving, and then
  // the watching, which must not wait for another sweep.
  for (const std::string& line : {
           std::string(scanning),
           std::string("linktap discovery: found gateway G9 at 10.77.0.9 with 2 valve(s)"),
           std::string("linktap discovery: adopted gateway G9 at 10.77.0.9 (2 valve(s)) - saved"),
           std::string("linktap: watching 2 valve(s) via 10.77.0.9 (unit Litre)"),
       }) {
    EXPECT_TRUE(has_line(log, line)) << line << "\n" << log;
  }
  EXPECT_EQ(load_hub_config(hub.state.path()).linktap, (LinkTapConfig{"10.77.0.9", "G9", {"V1", "V2"}}));
  ASSERT_TRUE(hub.ctx->valve_state.unshared());
  EXPECT_EQ(hub.valve_state().gateway.host, "10.77.0.9");
  // Asked once bare, once under its id by the scan, once more for the unit, then each valve.
  const auto bodies = found.bodies();
  // The count also shows that no other ask reached the gateway, such as a second probe after the
  // adoption.
  ASSERT_EQ(bodies.size(), 5u);
  EXPECT_EQ(bodies[0], R"({"cmd":16})");
  EXPECT_EQ(bodies[1], R"({"cmd":16,"gw_id":"G9"})");
  EXPECT_EQ(bodies[4], R"({"cmd":3,"dev_id":"V2","gw_id":"G9"})");
}

TEST(LinkTapDiscovery, NothingIsStoredWithoutASingleAnswer) {
  // Each row ends the scan in a different way, told apart by its log line: no answer, too many
  // answers, a host stored by someone else, and a save that fails.
  struct Case {
    const char* name;
    int gateways;
    bool host_stored_meanwhile;
    bool damaged;
    const char* line;
  } cases[] = {
      {"none", 0, false, false, "linktap discovery: no gateway answered on any attached LAN"},
      {"two", 2, false, false,
       "linktap discovery: 2 gateways answered on this LAN - not guessing which is this boat's; set the gateway "
       "address in the app"},
      {"stored meanwhile", 1, true, false, "linktap discovery: a host was configured while scanning - keeping it"},
      {"damaged hub.json", 1, false, true, "linktap discovery: found 10.77.0.9 but could not save it: "},
  };
  for (const auto& c : cases) {
    ValveTestHub hub;
    forget_gateway(hub);
    // A lone brace is not complete JSON. The row expects the scan to run as if no host were set
    // and the save at the end to be refused.
    if (c.damaged) testing_support::write_file(hub_config_path(hub.state.path()), "{");
    std::vector<std::unique_ptr<FakeLinkTapGateway>> gateways;
    for (int i = 0; i < c.gateways; ++i) {
      gateways.push_back(std::make_unique<FakeLinkTapGateway>(fmt::format("10.77.0.{}", 9 + i), 80));
      auto named = gateway_named(fmt::format("G{}", 9 + i), {"V1"});
      if (c.host_stored_meanwhile) {
        // Someone stores a host while the probe runs.
        named = [answer = named, base = hub.state.path()](const std::string& body) {
          // This runs inside the fake's answer, so the host is in hub.json before the probe ends.
          // The next batch starts by reading the settings again, finds the host and ends the scan
          // there.
          HubConfig config = load_hub_config(base);
          config.linktap = {"10.1.2.3", "GX", {"X1"}};
          (void)save_hub_config(base, config);
          return answer(body);
        };
      }
      gateways.back()->set_responder(named);
    }
    // Taken after the setup, so that it holds the damaged text too: a scan that adopts nothing
    // must leave the file as it was, byte for byte.
    const std::string before = testing_support::read_file(hub_config_path(hub.state.path()));
    ::testing::internal::CaptureStderr();
    // The address only names the network to search. Its whole /24 is scanned, which is how the
    // gateways at .9 and .10 are reached.
    const auto result = hub.run(discover_linktap_gateway(*hub.ctx, {"10.77.0.1"}));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has_line(log, scanning)) << c.name << "\n" << log;
    EXPECT_TRUE(has_line(log, c.line)) << c.name << "\n" << log;
    // Here the caller gets the configuration the other party stored, not the gateway that answered
    // the probe.
    if (c.host_stored_meanwhile) {
      ASSERT_TRUE(result) << c.name;
      EXPECT_EQ(result->linktap.host, "10.1.2.3");
    } else {
      EXPECT_FALSE(result) << c.name;
      EXPECT_EQ(testing_support::read_file(hub_config_path(hub.state.path())), before) << c.name;
    }
  }
}

TEST(LinkTapDiscovery, NoUsableAddressSkipsTheScan) {
  for (const std::vector<std::string>& addresses :
       {std::vector<std::string>{}, std::vector<std::string>{"127.0.0.1", "203.0.113.5"}}) {
    ValveTestHub hub;
    forget_gateway(hub);
    FakeLinkTapGateway found("10.77.0.9", 80);
    found.set_responder(gateway_named("G9", {"V1"}));
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(hub.run(discover_linktap_gateway(*hub.ctx, addresses)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(has_line(log, "linktap discovery: no usable LAN address; skipping scan")) << log;
    EXPECT_FALSE(has_line(log, "scanning")) << log;
    EXPECT_TRUE(found.requests().empty());
  }
}

TEST(LinkTapDiscovery, AProbeThatOutlastsItsDeadlineGivesNothing) {
  ValveTestHub hub;
  FakeLinkTapGateway slow("10.77.0.9", 80);
  slow.set_responder([](const std::string&) { return std::nullopt; });
  EXPECT_FALSE(hub.run(probe_gateway_host("10.77.0.9", 200ms)));
  // One request only: the bare ask was still waiting when the deadline passed, so the second ask,
  // under the id, was never sent.
  EXPECT_EQ(slow.requests().size(), 1u);
  // The same host answering in time is found.
  slow.set_responder(gateway_named("G9", {"V1"}));
  // This time the default limit of 2,000 ms applies, and both asks are answered well within it.
  EXPECT_EQ(hub.run(probe_gateway_host("10.77.0.9")), (GatewayInfo{"10.77.0.9", "G9", {"V1"}}));
}

}  // namespace
}  // namespace hub
