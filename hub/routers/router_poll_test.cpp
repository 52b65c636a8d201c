// The router poll task, pass by pass, against fake routers: the clock is the context's and is set
// by hand, so the grace window, the back-off and the cadences are reached without waiting.

#include "hub/routers/router_poll.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "hub/routers/router_client.hpp"
#include "hub/routers/router_health.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/async_run.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/fake_router.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::FakeRouter;
using testing_support::TempDir;

// Lets a plain test body call a coroutine and use its result.
template <class T>
T run(asio::awaitable<T> task) {
  return testing_support::run_task(std::move(task));
}

constexpr std::uint16_t cradlepoint_port = 18180;
constexpr std::uint16_t silent_port = 18199;

// One fake serves all the tests of the program, so its answers outlive a test; a test that polls
// it calls setup() first. The tests also count on setup() emptying the list of recorded requests.
FakeRouter& cradlepoint() {
  static FakeRouter fake("cradlepoint", 0, cradlepoint_port);
  return fake;
}

// No port is fixed here, so a test reads it from https_port() when it fills in the router's
// configuration.
FakeRouter& peplink() {
  static FakeRouter fake("peplink");
  return fake;
}

// The "in" counter stays at 4,096, so the traffic between two polls is the difference in
// `out_bytes` alone: 2,048 followed by 2,048 + 10 * 1,024 gives 10 kB.
json cradlepoint_data(std::uint64_t out_bytes = 2048, std::string_view state = "connected") {
  return {{"/api/status/wan/devices",
           {{"mdm-1",
             {{"diagnostics", {{"MDN", "1"}, {"PIN_STATUS", "READY"}, {"MODEMSYSMODE", "LTE"}, {"RSSI", -70}}},
              {"stats", {{"out", out_bytes}, {"in", 4096}}},
              {"status", {{"connection_state", state}}}}}}},
          {"/api/status/product_info", {{"product_name", "IBR900"}}},
          {"/api/config/system/gps/enabled", true},
          {"/api/status/gps", {{"fix", {{"lat", 59.9}, {"lng", 10.7}}}}}};
}

// The port matches the fake's fixed one. An empty `token` gives a router that is polled but not
// reported to the cloud.
RouterConfig cradlepoint_router(std::string token = "agent-token", std::uint16_t port = cradlepoint_port) {
  RouterConfig router;
  router.id = "r1";
  router.vendor = "cradlepoint";
  router.name = "Mast";
  router.host = "127.0.0.1";
  router.port = port;
  router.password = "secret";
  router.agentToken = std::move(token);
  return router;
}

// Joins the pairs in the order they are stored, so comparing the text also checks the order of the
// names.
std::string text(const HealthParams& params) {
  std::string out;
  for (const auto& [name, value] : params) out += (out.empty() ? "" : " ") + name + "=" + value;
  return out;
}

// A hub in a temporary directory with a hand-set clock and captured log lines. The clock and log
// lambdas hold `this`, so the object must stay where it was built. The member order matters too:
// the poller refers to the context and is destroyed before it, and the directory goes last.
struct PolledHub {
  TempDir state;
  std::shared_ptr<HubContext> ctx;
  std::int64_t now = 1'780'000'000'000;
  std::vector<std::string> lines;
  std::unique_ptr<RouterPoller> poller;

  explicit PolledHub(std::vector<RouterConfig> routers) {
    // Comes first so that the directory already holds hub.json when the context is built on it.
    configure(std::move(routers));
    // The cloud is away: the poll's reports wait in the hub for the test to read.
    ctx = build_hub_context(state.path(), std::string(cloud_test::absent_cloud_base));
    ctx->wall_now = [this] { return now; };
    poller = std::make_unique<RouterPoller>(*ctx, *make_router_http_client(5s),
                                            [this](std::string_view line) { lines.emplace_back(line); });
  }
  // Replaces the whole router list. Tests call it again midway to remove or add routers; the
  // poller takes up the change at its next pass.
  void configure(std::vector<RouterConfig> routers) {
    HubConfig config;
    config.routers = std::move(routers);
    if (!save_hub_config(state.path(), config)) throw std::runtime_error("hub.json could not be written");
    cloud_test::register_hub(state.path());
  }
  bool pass() { return run(poller->pass()); }
  const RouterFailure* failure(const std::string& id) const { return poller->failure(id); }
  // Empties the list as it returns it, so each check sees the lines written since the one before.
  std::vector<std::string> take_lines() { return std::exchange(lines, {}); }
  // Reading does not remove the items, so the counts in a test add up over its passes.
  std::vector<ReportItem> backlog() { return cloud_test::held_reports(*ctx); }
  LiveState live() {
    // Copies the state out under its lock, so a test holds a snapshot that later passes do not
    // change. The context is a parameter, not a capture, because a coroutine's parameters live in
    // its frame while a lambda's captures die with the lambda.
    return run([](HubContext& c) -> asio::awaitable<LiveState> { co_return *co_await c.live.lock(); }(*ctx));
  }
  std::optional<RouterReading> reading(const std::string& id) {
    // `id` is taken by value for the same reason: the coroutine keeps its own copy across the wait
    // for the lock.
    return run([](HubContext& c, std::string id) -> asio::awaitable<std::optional<RouterReading>> {
      auto readings = co_await c.router_readings.read();
      const auto found = readings->find(id);
      if (found == readings->end()) co_return std::nullopt;
      co_return found->second;
    }(*ctx, id));
  }
};

const std::string av = health_agent();

TEST(RouterPoll, APassSaysWhetherAnyRouterIsThereToPoll) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  auto disabled = cradlepoint_router();
  disabled.enabled = false;
  auto hostless = cradlepoint_router();
  hostless.host.clear();
  struct Case {
    const char* name;
    std::vector<RouterConfig> routers;
    bool any;
  } cases[] = {
      {"none", {}, false},
      {"disabled", {disabled}, false},
      {"without a host", {hostless}, false},
      {"enabled", {cradlepoint_router()}, true},
      {"one of two", {disabled, cradlepoint_router()}, true},
  };
  for (auto& c : cases) {
    // A new hub for each case, so no poll time or failure record carries over to the next.
    PolledHub hub(c.routers);
    EXPECT_EQ(hub.pass(), c.any) << c.name;
  }
}

TEST(RouterPoll, WithNoRouterThePollWaitsForAChangeOrACommand) {
  PolledHub hub({});
  ASSERT_FALSE(hub.pass());
  // Runs the same wait twice, ended first by a change of hub.json and then by a router command.
  for (const bool command : {false, true}) {
    asio::io_context io;
    // Subscribed before the wait starts, so the bump below counts as a change not yet seen.
    auto seen = hub.ctx->config_changed.subscribe();
    bool ended = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          co_await hub.poller->await_routers(seen);
          ended = true;
        },
        asio::detached);
    // Runs what is ready without blocking, which takes the coroutine up to its wait; the check
    // after it shows that it does not end by itself.
    io.poll();
    EXPECT_FALSE(ended) << command;
    if (command) {
      hub.ctx->router_wake.notify_one();
    } else {
      hub.ctx->config_changed.bump();
    }
    // The unfinished coroutine counts as work and keeps poll() from stopping the context, so run()
    // can go on without a restart.
    io.run();
    EXPECT_TRUE(ended) << command;
  }
}

TEST(RouterPoll, WithoutAnAgentTokenTheStatusStaysLocal) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  PolledHub hub({cradlepoint_router("")});
  hub.pass();
  EXPECT_EQ(hub.take_lines(),
            (std::vector<std::string>{"routers: 127.0.0.1 'Mast' - no agent token; status is local only until the app "
                                      "enrolls it"}));
  ASSERT_TRUE(hub.reading("r1"));
  EXPECT_FALSE(hub.reading("r1")->error);
  EXPECT_TRUE(hub.backlog().empty());
  EXPECT_TRUE(hub.live().router_params.empty());
  // A full interval later the router is due again, so the missing line comes from the warning
  // being remembered and not from a skipped poll.
  hub.now += 120'000;
  hub.pass();
  EXPECT_TRUE(hub.take_lines().empty()) << "warned once";

  // Removed and added back: warned again.
  hub.configure({});
  // This pass is needed: the poller forgets a removed router during a pass, not when hub.json is
  // written.
  hub.pass();
  hub.configure({cradlepoint_router("")});
  hub.pass();
  EXPECT_EQ(hub.take_lines().size(), 1u);
}

TEST(RouterPoll, FirstReadReportsTheUplinkThenOnlyChanges) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  PolledHub hub({cradlepoint_router()});
  hub.pass();
  EXPECT_EQ(hub.take_lines(), (std::vector<std::string>{"routers: 127.0.0.1 'Mast' - uplink lte up"}));
  const std::string expected = "up=1 upSrc=read mode=LTE rssi=-70 sim=ok dataMb=0 wan=lte model=IBR900 av=" + av;
  EXPECT_EQ(text(hub.live().router_params.at("r1")), expected) << "the health keeps the order of its names";
  auto backlog = hub.backlog();
  // With no earlier uplink to compare with, the first good reading counts as a change and is
  // reported.
  ASSERT_EQ(backlog.size(), 1u);
  EXPECT_EQ(backlog[0].device, "r1");
  EXPECT_EQ(backlog[0].event, "modem.measurement");
  auto health = hub.live().router_params.at("r1");
  // The item's parameters are a sorted map, so the ordered health is copied into one before the
  // two are compared.
  std::map<std::string, std::string> sent(health.begin(), health.end());
  sent.erase("rssi");  // the send leaves the radio detail home while nobody watches
  EXPECT_EQ(backlog[0].params, sent);
  // The three values are those shown as up, wan and upSrc in the health text.
  EXPECT_EQ(hub.live().router_uplinks.at("r1"), (UplinkState{"1", "lte", "read"}));

  // Not due yet: nothing is asked. Due with the same uplink: nothing is reported.
  hub.now += 60'000;
  // Also clears the recorded requests, so the empty list after the pass proves that nothing was
  // asked 60 s into the 120 s interval.
  cradlepoint().setup({{"data", cradlepoint_data(2048 + 10 * 1024)}});
  hub.pass();
  EXPECT_TRUE(cradlepoint().requests().empty());
  hub.now += 60'000;
  hub.pass();
  EXPECT_EQ(hub.backlog().size(), 1u);
  // The counters grew by 10 * 1,024 bytes, but an unchanged uplink sends no item, so the 10 kB are
  // kept back.
  EXPECT_EQ(hub.live().router_wan_kb.at("r1"), 10u) << "the traffic waits for the next report";

  // During a watch lease every poll reports, with the traffic not yet reported.
  hub.ctx->watch_lease_until_ms = hub.now + 600'000;
  // 30 s is enough only because the lease lowers the interval from 120 s to 30 s.
  hub.now += 30'000;
  cradlepoint().setup({{"data", cradlepoint_data(2048 + 15 * 1024)}});
  hub.pass();
  backlog = hub.backlog();
  ASSERT_EQ(backlog.size(), 2u);
  // The 10 kB kept back plus the 5 kB grown since the last poll.
  EXPECT_EQ(backlog[1].params.at("wanKb_cellular"), "15");
  // The report has carried the traffic, and keeping the entry would count it twice.
  EXPECT_FALSE(hub.live().router_wan_kb.contains("r1"));

  // A modem restart: the counters went back, no delta.
  hub.now += 30'000;
  // The "out" counter falls from 17,408 to 100. The lease still makes the poll report, but without
  // a traffic figure.
  cradlepoint().setup({{"data", cradlepoint_data(100)}});
  hub.pass();
  EXPECT_FALSE(hub.backlog()[2].params.contains("wanKb_cellular"));
  EXPECT_TRUE(hub.take_lines().empty()) << "no change, no uplink line";
}

TEST(RouterPoll, SilentRouterIsHeldAfterTheGraceWindowAndAnnouncedWhenBack) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  PolledHub hub({cradlepoint_router()});
  hub.pass();
  hub.take_lines();
  // Moves the clock to the next due poll and keeps that moment as the zero of the times below.
  const auto first_fail = hub.now += 120'000;
  cradlepoint().setup({{"answers", {{"GET /api/status/wan/devices", {{{"status", 500}, {"text", "busy"}}}}}}});
  std::vector<std::int64_t> polled_at;
  // Ends at the first log line; the limit of 120 s keeps a poller that logs nothing from looping
  // forever.
  while (hub.lines.empty() && hub.now < first_fail + 120'000) {
    // Comparing the number of requests before and after tells a pass that polled from one that
    // found nothing due.
    const auto asked = cradlepoint().requests().size();
    hub.pass();
    if (cradlepoint().requests().size() > asked) polled_at.push_back(hub.now - first_fail);
    // Stands in for the pause between passes. The clock does not move during a poll, so each one
    // starts and ends at the same time.
    hub.now += 5'000;
  }
  // Retried 5, 10 and 20 s after each failure (rounded up to passes), held at 45 s.
  EXPECT_EQ(polled_at, (std::vector<std::int64_t>{0, 5'000, 15'000, 35'000, 45'000}));
  EXPECT_EQ(hub.take_lines(), (std::vector<std::string>{
                                  "routers: 127.0.0.1 'Mast' - could not be read for 45 s; holding its last reading "
                                  "as unread: the router answered HTTP 500"}));
  // The values of the last good reading stay as they were; just upSrc changes, and the reason is
  // added at the end.
  EXPECT_EQ(text(hub.live().router_params.at("r1")),
            "up=1 upSrc=unread mode=LTE rssi=-70 sim=ok dataMb=0 wan=lte model=IBR900 av=" + av +
                " reason=the router answered HTTP 500");
  // upSrc is part of the compared uplink, so going from read to unread is reported without a
  // lease.
  ASSERT_EQ(hub.backlog().size(), 2u) << "the change to unread is reported";
  EXPECT_EQ(hub.backlog()[1].params.at("upSrc"), "unread");
  EXPECT_TRUE(hub.failure("r1")->held);

  // The loop left the clock at 50,000 after the first failure. The fifth failure at 45,000 set a
  // back-off of 60 s, so the retry at 105,000 has passed at 110,000 and this pass does poll.
  hub.now += 60'000;
  hub.pass();
  EXPECT_TRUE(hub.take_lines().empty()) << "the line is written once";

  cradlepoint().setup({{"data", cradlepoint_data()}});
  // Exactly the next retry time: 110,000 + 60,000 = 170,000.
  hub.now += 60'000;
  hub.pass();
  EXPECT_EQ(hub.take_lines(), (std::vector<std::string>{"routers: 127.0.0.1 'Mast' - reachable again"}));
  // A good outcome resets the record but keeps it in the map, so the pointer is not null here.
  EXPECT_EQ(hub.failure("r1")->failures, 0u);
  EXPECT_EQ(hub.live().router_uplinks.at("r1"), (UplinkState{"1", "lte", "read"}));
}

TEST(RouterPoll, OneFailureThenSuccessShowsNothing) {
  cradlepoint().setup({{"answers", {{"GET /api/status/wan/devices", {{{"status", 500}, {"text", "busy"}}}}}}});
  PolledHub hub({cradlepoint_router()});
  hub.pass();
  // A single failure is in its grace window, so no health is kept for the cloud, although the
  // local reading already has the error.
  EXPECT_TRUE(hub.live().router_params.empty());
  EXPECT_EQ(hub.reading("r1")->error, "the router answered HTTP 500") << "the local view shows the failure";
  cradlepoint().setup({{"data", cradlepoint_data()}});
  // The first back-off is 5 s, so the retry time makes the router due long before its interval has
  // passed.
  hub.now += 5'000;
  hub.pass();
  // The router was not held, so there is no "reachable again", just the line for its first known
  // uplink.
  EXPECT_EQ(hub.take_lines(), (std::vector<std::string>{"routers: 127.0.0.1 'Mast' - uplink lte up"}));
  EXPECT_EQ(*hub.failure("r1"), RouterFailure{});
}

TEST(RouterPoll, FailuresAcrossVendorsAreTheHubsOwnNetwork) {
  cradlepoint().setup({{"answers", {{"GET /api/status/wan/devices", {{{"status", 500}, {"text", "busy"}}}}}}});
  // The router is configured with another password, so the sign-in is refused: a different failure
  // from the other router's HTTP 500, but in the same pass.
  peplink().setup({{"password", "changed"}});
  auto pep = cradlepoint_router();
  pep.id = "r2";
  pep.vendor = "peplink";
  pep.name = "Bow";
  pep.port = peplink().https_port();
  PolledHub hub({cradlepoint_router(), pep});
  // Polled at 0, 120 and 240 s, with passes between that poll nothing: one line for the run.
  for (int i = 0; i < 5; ++i) {
    // The outcomes leave no failure record, hence no retry time, so the plain interval of 120 s
    // decides. The passes at 60 and 180 s poll nothing and must not end the run, or the line would
    // be written again.
    hub.pass();
    hub.now += 60'000;
  }
  EXPECT_EQ(hub.take_lines(),
            (std::vector<std::string>{"routers: 2 managed routers could not be read in the same pass, across vendors - "
                                      "treating this as the hub's own network, not the routers; holding their last "
                                      "readings"}));
  EXPECT_EQ(hub.failure("r1"), nullptr) << "held outcomes leave the record alone";
  EXPECT_EQ(hub.failure("r2"), nullptr);
  EXPECT_TRUE(hub.live().router_params.empty());
  EXPECT_EQ(hub.reading("r2")->error, "the router refused the sign-in — Invalid username or password")
      << "the local view still shows it";
}

TEST(RouterPoll, AGpsRouterFeedsTheAnchorWatchAndIsPolledFasterForListeners) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  auto router = cradlepoint_router();
  router.gpsEnabled = true;
  router.gpsDevId = "ovi_gps_r1";
  // Far above the 10 s and 30 s paces, so a poll after 10 s can only come from the listener.
  router.pollSecs = 600;
  PolledHub hub({router});
  hub.pass();
  const auto live = hub.live();
  ASSERT_TRUE(live.position.live_fix);
  EXPECT_EQ(live.position.live_fix->device_id, "ovi_gps_r1");
  EXPECT_EQ(live.position.live_fix->fix.lat, 59.9);
  EXPECT_TRUE(text(live.router_params.at("r1")).ends_with(" gpsFix=1 gpsFixAgeS=0")) << "the fix's age ends the health";

  // The clock moves once for both passes below: with no listener 10 s is short of 600 s, and with
  // one it is exactly the interval.
  hub.now += 10'000;
  cradlepoint().setup({{"data", cradlepoint_data()}});
  hub.pass();
  EXPECT_TRUE(cradlepoint().requests().empty()) << "600 s apart without listeners";
  // Read afresh at each pass, so it takes effect without a change of hub.json.
  hub.ctx->live_listeners = 1;
  hub.pass();
  EXPECT_FALSE(cradlepoint().requests().empty()) << "10 s apart while a live position is watched";
}

// The clock stands still throughout, so nothing but the wake-up can make the router due a second
// time.
TEST(RouterPoll, AWakeUpMakesEveryRouterDue) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  PolledHub hub({cradlepoint_router()});
  hub.pass();
  cradlepoint().setup({{"data", cradlepoint_data()}});
  hub.ctx->router_wake.notify_one();
  // pause() is also what notes the wake-up and marks the routers due; the pass alone would find
  // the interval still running.
  run(hub.poller->pause());  // ends at once: the wake-up came first
  hub.pass();
  EXPECT_FALSE(cradlepoint().requests().empty());
}

TEST(RouterPoll, UnknownVendorFailsAndIsPruned) {
  auto odd = cradlepoint_router();
  odd.vendor = "teltonika";
  PolledHub hub({odd});
  hub.pass();
  // The vendor is refused as an ordinary error in the reading, so it goes through the same failure
  // record as a router that does not answer.
  EXPECT_EQ(hub.reading("r1")->error, "this hub cannot manage a 'teltonika' router yet");
  EXPECT_EQ(hub.failure("r1")->failures, 1u);
  hub.configure({});
  hub.pass();
  // Null rather than a reset record: the pass without the router removed its entry.
  EXPECT_EQ(hub.failure("r1"), nullptr);
}

}  // namespace
}  // namespace hub
