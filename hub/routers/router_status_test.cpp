// One poll of a router (the status read) and the vendor operations beneath it, against fake
// Peplink and Cradlepoint routers speaking their REST APIs and the dish's real gRPC peer.

#include "hub/routers/router_status.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hub/routers/dish_grpc_frames.hpp"
#include "hub/routers/router_operations.hpp"
#include "testing/async_run.hpp"
#include "testing/dish_peer.hpp"
#include "testing/fake_router.hpp"
#include "testing/protobuf_wire.hpp"
#include "testing/router_test_values.hpp"

namespace hub {
namespace router_status_test {
namespace {

namespace asio = boost::asio;
namespace pb = testing_support::pb;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::FakeRouter;
using testing_support::wan_view;

template <class T>
T run(asio::awaitable<T> task) {
  return testing_support::run_task(std::move(task));
}

LanHttpClient http() {
  return *make_router_http_client(5s);
}

// Cradlepoint speaks plain HTTP on any port but 443.
constexpr std::uint16_t cradlepoint_port = 18080;
// No fake listens here, so a request to this port fails as unreachable.
constexpr std::uint16_t silent_port = 18099;

// Started at first use and then shared by the tests of this program. Each test therefore calls
// setup before it reads anything, and the expected request lists rely on setup also starting a new
// request log.
FakeRouter& cradlepoint() {
  static FakeRouter fake("cradlepoint", 0, cradlepoint_port);
  return fake;
}

// Takes no port of its own, so records for it must ask https_port().
FakeRouter& peplink() {
  static FakeRouter fake("peplink");
  return fake;
}

// `gps` sets both the switch and the device id, because read_router_status fills gpsFixOk only
// when a position is wanted and the id is not empty.
RouterConfig record(std::string vendor, std::uint16_t port, bool gps = false) {
  RouterConfig router;
  router.id = "r1";
  router.vendor = std::move(vendor);
  router.name = "Mast";
  router.host = "127.0.0.1";
  router.port = port;
  router.password = "secret";
  router.gpsEnabled = gps;
  router.gpsDevId = gps ? "ovi_gps_r1" : "";
  return router;
}

// Builds a new client at each call, so no session carries over and the Peplink request lists begin
// with a sign-in.
std::expected<RouterClient, std::string> client_for(const RouterConfig& router) {
  return router_client_for_record(http(), router);
}

// Flattens the log to "METHOD path" in order of arrival, so one comparison proves which requests
// were made, in what order, and that there were no others.
std::vector<std::string> request_lines(FakeRouter& fake) {
  std::vector<std::string> lines;
  for (const auto& r : fake.requests())
    lines.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
  return lines;
}

// One connected modem. Its connection state and address are what the first test expects back in
// the modem and WAN views.
const json cradlepoint_devices = json::parse(R"({
  "mdm-1": {"diagnostics": {"MDN": "1", "PIN_STATUS": "READY", "CARRID": "Harbour", "MODEMSYSMODE": "LTE",
                            "RSSI": -70},
            "stats": {"out": 2048, "in": 4096},
            "status": {"connection_state": "connected", "ipinfo": {"ip_address": "100.64.0.1"}}}
})");

// Answers keyed by path, enough for a complete poll. Only the GPS switch varies; the three version
// numbers are expected back joined as "7.22.60".
json cradlepoint_data(bool gps_switch) {
  return {{"/api/status/wan/devices", cradlepoint_devices},
          {"/api/status/product_info", {{"product_name", "IBR900"}}},
          {"/api/status/fw_info", {{"major_version", 7}, {"minor_version", 22}, {"patch_version", 60}}},
          {"/api/config/system/gps/enabled", gps_switch},
          {"/api/status/gps", {{"fix", {{"lat", 59.9}, {"lng", 10.7}, {"accuracy", 3}}}}}};
}

// The first read has nothing stored, so it goes through every step; the second starts from that
// result and shows which values are kept and which are cleared.
TEST(RouterStatusRead, CradlepointReadsUplinkIdentityAndPositionOnce) {
  auto& fake = cradlepoint();
  fake.setup({{"data", cradlepoint_data(true)}});
  const auto router = record("cradlepoint", cradlepoint_port, true);
  const auto first = run(read_router_status(client_for(router), router, std::nullopt, 1000));
  EXPECT_FALSE(first.error) << *first.error;
  EXPECT_EQ(first.atMs, 1000);
  EXPECT_EQ(first.okAtMs, 1000);
  ASSERT_TRUE(first.modem);
  EXPECT_EQ(first.modem->connected, true);
  EXPECT_EQ(first.wan, wan_view("lte", true, true, "100.64.0.1"));
  EXPECT_EQ(first.probe, (ModelView{"IBR900", "7.22.60", std::nullopt, std::nullopt}));
  EXPECT_EQ(first.gpsEnabled, true);
  EXPECT_EQ(first.gpsSupported, GpsSupport::yes);
  EXPECT_EQ(first.fix, (FixView{59.9, 10.7, 3.0}));
  EXPECT_EQ(first.gpsFixOk, true);
  EXPECT_EQ(first.fixAtMs, 1000);
  // Fixes the order of the poll: uplink, two requests for the identity, the GPS switch, then the
  // position.
  EXPECT_EQ(request_lines(fake),
            (std::vector<std::string>{"GET /api/status/wan/devices", "GET /api/status/product_info",
                                      "GET /api/status/fw_info", "GET /api/config/system/gps/enabled",
                                      "GET /api/status/gps"}));

  // The identity is kept; a router that says it has no GPS still has its switch read, no more.
  fake.setup({{"data", cradlepoint_data(false)}});
  // Changed in a copy, so that `first` can still be compared with the second reading below.
  auto stored = first;
  stored.gpsSupported = GpsSupport::no;
  const auto second = run(read_router_status(client_for(router), router, stored, 2000));
  EXPECT_EQ(request_lines(fake),
            (std::vector<std::string>{"GET /api/status/wan/devices", "GET /api/config/system/gps/enabled"}));
  EXPECT_EQ(second.probe, first.probe);
  EXPECT_EQ(second.gpsEnabled, false);
  EXPECT_EQ(second.gpsSupported, GpsSupport::no);
  // The old position is cleared even though none was asked for, and gpsFixOk is empty rather than
  // false because no position was wanted. fixAtMs stays at 1000, since only a new fix moves it.
  EXPECT_FALSE(second.fix);
  EXPECT_FALSE(second.gpsFixOk);
  EXPECT_EQ(second.fixAtMs, 1000);
}

// Both cases return before any uplink value is replaced. The stored WAN view and okAtMs of 10
// therefore survive, while atMs moves to 500 and the earlier gpsFixOk is dropped.
TEST(RouterStatusRead, FailuresKeepTheStoredReading) {
  RouterReading stored;
  stored.atMs = 10;
  stored.okAtMs = 10;
  stored.wan = wan_view("lte", true, true);
  stored.gpsFixOk = true;
  // The first case already carries a refusal instead of a client, so its sentence must come
  // through unchanged; the second has a client whose first request fails.
  const struct {
    const char* name;
    std::expected<RouterClient, std::string> client;
    std::string error;
  } cases[] = {
      {"unknown vendor", std::unexpected("this hub cannot manage a 'Teltonika' router yet"),
       "this hub cannot manage a 'Teltonika' router yet"},
      {"nobody listens", client_for(record("cradlepoint", silent_port)),
       "the router could not be reached at that address"},
  };
  for (const auto& c : cases) {
    const auto reading = run(read_router_status(c.client, record("cradlepoint", silent_port), stored, 500));
    EXPECT_EQ(reading.error, c.error) << c.name;
    EXPECT_EQ(reading.atMs, 500) << c.name;
    EXPECT_EQ(reading.okAtMs, 10) << c.name;
    EXPECT_EQ(reading.wan, stored.wan) << c.name;
    EXPECT_FALSE(reading.gpsFixOk) << c.name;
  }
}

// An answer that arrives but tells no connection state is an error too, and it ends the poll
// before the identity and location requests.
TEST(RouterStatusRead, AnUplinkStateIsRequired) {
  auto& fake = cradlepoint();
  // A modem whose connection is unknown, beside a WAN view that is not known either.
  fake.setup({{"data", {{"/api/status/wan/devices", json::parse(R"({"mdm-1": {"diagnostics": {"MDN": "1"}}})")}}}});
  const auto router = record("cradlepoint", cradlepoint_port);
  const auto reading = run(read_router_status(client_for(router), router, std::nullopt, 1));
  EXPECT_EQ(reading.error, std::string(no_uplink_state));
  // The new modem is kept beside the error, because the uplink is stored in the reading before its
  // state is judged.
  EXPECT_TRUE(reading.modem);
  EXPECT_EQ(request_lines(fake), (std::vector<std::string>{"GET /api/status/wan/devices"})) << "no identity read";

  // The same rule without a modem: an empty WAN status gives no known state, so only the sign-in
  // and the WAN request are seen.
  auto& pep = peplink();
  pep.setup({{"data", {{"/api/status.wan.connection", json::object()}}}});
  const auto pep_router = record("peplink", pep.https_port());
  const auto none = run(read_router_status(client_for(pep_router), pep_router, std::nullopt, 1));
  EXPECT_EQ(none.error, std::string(no_uplink_state));
  EXPECT_EQ(request_lines(pep), (std::vector<std::string>{"POST /api/login", "GET /api/status.wan.connection"}));
}

// For the identity it matters only that this request succeeds; identify_peplink does not look at
// the content.
const json peplink_wan = json::parse(R"({
  "order": [1],
  "1": {"name": "WAN", "type": "ethernet", "statusLed": "green", "message": "Connected", "ip": "192.168.1.5"}
})");

// No system information is set up here, so identify_peplink goes on to the WAN status and then the
// firmware, and the model has a version but no name.
TEST(RouterOperations, PeplinkIdentityFallsBackToItsFirmware) {
  auto& fake = peplink();
  // Two versions are installed; the expected 8.4.1 is the one marked inUse.
  const json firmware = {{"1", {{"version", "8.4.1"}, {"inUse", true}}}, {"2", {{"version", "8.3"}, {"inUse", false}}}};
  fake.setup({{"data", {{"/api/status.wan.connection", peplink_wan}, {"/api/info.firmware", firmware}}}});
  const auto router = record("peplink", fake.https_port());
  const auto model = run(identify_router(*client_for(router)));
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(*model, (ModelView{std::nullopt, "8.4.1", std::nullopt, std::nullopt}));
  EXPECT_EQ(request_lines(fake),
            (std::vector<std::string>{"POST /api/login", "GET /api/status.system.info",
                                      "GET /api/status.wan.connection", "GET /api/info.firmware"}));

  // The record's password no longer matches. The refusal begins with the sentence
  // peplink_identity_gives_up looks for, so the fallback to the WAN status and firmware is not
  // tried.
  fake.setup({{"password", "other"}});
  const auto refused = run(identify_router(*client_for(router)));
  EXPECT_EQ(refused.error(), "the router refused the sign-in — Invalid username or password");
  EXPECT_EQ(request_lines(fake), (std::vector<std::string>{"POST /api/login"})) << "nothing more is read";
}

// Each setup gives only the answers its step needs, so the paths left out act as failing requests.
TEST(RouterOperations, CradlepointIdentityApnAndGps) {
  auto& fake = cradlepoint();
  const auto router = record("cradlepoint", cradlepoint_port);
  fake.setup({{"data", {{"/api/status/product_info", {{"product_name", "IBR900"}}}}}});
  EXPECT_EQ(*run(identify_router(*client_for(router))), (ModelView{"IBR900", std::nullopt, std::nullopt, std::nullopt}))
      << "the firmware's failure is tolerated";
  // This request succeeds but names no product, which is an error of its own, unlike the missing
  // firmware above.
  fake.setup({{"data", {{"/api/status/product_info", json::object()}}}});
  EXPECT_EQ(run(identify_router(*client_for(router))).error(), std::string(cradlepoint_model_unread));

  // The only rule matches ethernet, so the request succeeds and the APN read still ends in an
  // error.
  fake.setup({{"data", {{"/api/config/wan/rules2", json::array({{{"trigger_string", "type|is|ethernet"}}})}}}});
  const auto client = client_for(router);
  EXPECT_EQ(run(read_router_apn(*client)).error(), std::string(no_cellular_rule));

  // The switch answers the text "on": no switch state; the position request failing: unknown.
  fake.setup({{"data", {{"/api/config/system/gps/enabled", "on"}}}});
  const auto location = run(read_router_location(*client_for(router), true));
  EXPECT_FALSE(location.gpsEnabled);
  EXPECT_EQ(location.gpsSupported, GpsSupport::unknown);
  // Without a wanted position the support is left empty, which differs from `unknown`:
  // read_router_status keeps the stored support for an empty value and overwrites it for
  // `unknown`.
  const auto switch_only = run(read_router_location(*client_for(router), false));
  EXPECT_FALSE(switch_only.gpsSupported);
  // Two requests from the call that wants a position, then one from the call that does not.
  EXPECT_EQ(request_lines(fake), (std::vector<std::string>{"GET /api/config/system/gps/enabled", "GET /api/status/gps",
                                                           "GET /api/config/system/gps/enabled"}));

  fake.setup(json::object());
  ASSERT_TRUE(run(set_router_gps(*client_for(router), true)));
  // The new value travels as JSON text in a form field named data.
  EXPECT_EQ(fake.requests()[0]["body"], "data=true");
}

// The dish: a status answer with an outage of the given length, and a position it refuses.
std::string dish_status(std::uint64_t outage_s) {
  // The outage length goes out in nanoseconds and is read back in milliseconds: 30 s is sent as
  // 30,000,000,000 and expected as 30,000. The two texts come back in the model as "Starlink rev4"
  // and "ut01".
  const std::string content = pb::bytes_field(1, pb::bytes_field(1, "ut01") + pb::bytes_field(2, "rev4")) +
                              pb::bytes_field(1014, pb::uint_field(1, 3) + pb::uint_field(3, outage_s * 1'000'000'000));
  return "reply:" + testing_support::hex_bytes(pb::status_answer(content));
}

// One peer serves the whole suite, with a port for each mode; it is created before the first test
// and released after the last.
class DishRouter : public ::testing::Test {
 protected:
  // The values are positions in the list of answers given to the peer below, so both must keep the
  // same order.
  enum Mode { short_outage_refusing, long_outage, mode_count };
  static void SetUpTestSuite() {
    // The first mode answers by request: one is aborted with a message, the other gets a status
    // with a 30 s outage. The second mode gives its 150 s status to any request, so a position
    // request there gets an answer of the wrong kind.
    peer_ = std::make_unique<testing_support::DishPeer>(std::vector<std::string>{
        "route:ca3f00=abort:7:local access is off|e23e00=" + dish_status(30),
        dish_status(150),
    });
  }
  static void TearDownTestSuite() { peer_.reset(); }
  static RouterConfig dish(Mode mode) {
    auto router = record("starlink", peer_->port(mode), true);
    router.password.clear();
    return router;
  }
  static inline std::unique_ptr<testing_support::DishPeer> peer_;
};

// Follows one outage over three reads, each given the reading before it, so the start time must
// pass through the stored reading.
TEST_F(DishRouter, OutageCountsFromFirstSightAndARefusedPositionIsNoGps) {
  const auto router = dish(short_outage_refusing);
  const auto reading = run(read_router_status(client_for(router), router, std::nullopt, 100'000));
  ASSERT_FALSE(reading.error) << *reading.error;
  ASSERT_TRUE(reading.dish);
  // With nothing stored the outage starts at the time of this read. No time has passed since, so
  // the dish's own 30,000 ms is the longer count and the uplink is still up.
  EXPECT_EQ(reading.dish->outage_since_ms, 100'000);
  EXPECT_EQ(reading.dish->outage_duration_ms, 30'000);
  EXPECT_EQ(reading.wan, wan_view("starlink", true, true));
  EXPECT_EQ(reading.probe, (ModelView{"Starlink rev4", std::nullopt, std::nullopt, "ut01"}));
  EXPECT_EQ(reading.gpsEnabled, false);
  EXPECT_EQ(reading.gpsSupported, GpsSupport::no);
  // False rather than empty: a position was wanted for a record with a device id, and none came.
  EXPECT_EQ(reading.gpsFixOk, false);
  EXPECT_FALSE(router_position_wanted(router, reading)) << "later reads stop asking";

  // 100 s later the same 30 s outage, counted from first sight, is down.
  const auto later = run(read_router_status(client_for(router), router, reading, 200'000));
  // The start is kept, so 200,000 - 100,000 = 100,000 ms replaces the dish's 30,000. That is
  // within the 120,000 ms limit, and the WAN view still says up.
  EXPECT_EQ(later.dish->outage_since_ms, 100'000);
  EXPECT_EQ(later.dish->outage_duration_ms, 100'000);
  EXPECT_EQ(later.wan->up, true);
  // 220,001 - 100,000 = 120,001 ms, the first millisecond past the limit.
  const auto much_later = run(read_router_status(client_for(router), router, later, 220'001));
  EXPECT_EQ(much_later.wan->up, false);

  // No earlier reading is needed here, since the reported 150,000 ms is over the limit by itself.
  const auto down = run(read_router_status(client_for(dish(long_outage)), dish(long_outage), std::nullopt, 5));
  EXPECT_EQ(down.wan->up, false) << "a reported outage of 150 s is down at once";
  EXPECT_EQ(down.gpsSupported, GpsSupport::unknown) << "a position answer of the wrong kind is no refusal";
}

// Switching GPS on for a dish asks for its position, so a dish that refuses the position makes the
// switch fail.
TEST_F(DishRouter, GpsSwitchOfTheDishIsItsPosition) {
  EXPECT_EQ(run(set_router_gps(*client_for(dish(short_outage_refusing)), true)).error(),
            std::string(dish_position_refused));
  // Nobody listens on this port, so a request that mattered to the result would turn it into an
  // error.
  RouterConfig nowhere = record("starlink", silent_port);
  EXPECT_TRUE(run(set_router_gps(*client_for(nowhere), false))) << "switching off asks nothing";
  EXPECT_TRUE(run(set_router_gps(*client_for(record("peplink", silent_port)), true))) << "a Peplink is asked nothing";
}

// Checks the outage arithmetic on plain values, without a router, then the limit at which
// dish_wan_view reports the uplink as down.
TEST(DishOutage, TrackingAndTheUplinkRule) {
  DishView previous;
  previous.outage_active = true;
  previous.outage_since_ms = 1000;
  // In the continued cases the time since the start is 9000 - 1000 = 8000 ms, and the longer of
  // that and the reported count wins. A clock at 500 lies before the start of 1000, so the elapsed
  // time is 0 and the start is kept. Without an outage only the start is cleared; the reported
  // 5000 stays.
  const struct {
    const char* name;
    bool active;
    std::optional<std::int64_t> reported;
    const DishView* previous;
    std::int64_t now;
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> duration;
  } cases[] = {
      {"no outage", false, 5000, &previous, 9000, std::nullopt, 5000},
      {"first sight", true, 2000, nullptr, 9000, 9000, 2000},
      {"continued, own count shorter", true, 2000, &previous, 9000, 1000, 8000},
      {"continued, own count longer", true, 60'000, &previous, 9000, 1000, 60'000},
      {"negative count", true, -5, nullptr, 9000, 9000, 0},
      {"clock went back", true, std::nullopt, &previous, 500, 1000, 0},
  };
  for (const auto& c : cases) {
    DishView view;
    view.outage_active = c.active;
    view.outage_duration_ms = c.reported;
    // A start that no case expects, so a value left in place by track_dish_outage would show.
    view.outage_since_ms = 7;
    track_dish_outage(view, c.previous, c.now);
    EXPECT_EQ(view.outage_since_ms, c.since) << c.name;
    EXPECT_EQ(view.outage_duration_ms, c.duration) << c.name;
  }

  DishView outage;
  outage.outage_active = true;
  // The limit is inclusive: 120,000 ms is still up and 120,001 is down. An outage of unknown
  // length counts as up.
  for (const auto& [duration, up] : std::vector<std::pair<std::optional<std::int64_t>, bool>>{
           {std::nullopt, true}, {120'000, true}, {120'001, false}}) {
    outage.outage_duration_ms = duration;
    EXPECT_EQ(dish_wan_view(outage), wan_view("starlink", up, true));
  }
}

}  // namespace
}  // namespace router_status_test
}  // namespace hub
