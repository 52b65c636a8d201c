// The anchor watch inside the running hub's context: the live-state lock, the log, the report
// backlog, the sender it starts and the wake-ups, driven on one io_context with the context's
// clock set by hand. The hub is registered and its cloud away, so what the sender could not
// deliver stays in the hub for the test to read.

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "hub/cloud/report_backlog.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/position/anchor_settings.hpp"
#include "hub/position/watch_evaluation.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

using testing_support::TempDir;

void run(boost::asio::awaitable<void> task) {
  boost::asio::io_context io;
  boost::asio::co_spawn(io, std::move(task), boost::asio::detached);
  io.run();
}

// The "watch:", "gps:" and "hub:" lines written to hub.log so far.
std::vector<std::string> logged(const std::filesystem::path& log) {
  std::vector<std::string> lines;
  const std::string text = testing_support::read_file(log);
  std::size_t from = 0;
  while (from < text.size()) {
    const auto nl = text.find('\n', from);
    const std::string line = text.substr(from, nl - from);
    from = nl == std::string::npos ? text.size() : nl + 1;
    if (line.size() > 20) lines.push_back(line.substr(20));  // after "YYYY-MM-DD HH:MM:SS "
  }
  return lines;
}

struct WatchedHub {
  TempDir state;
  std::shared_ptr<HubContext> ctx = build_hub_context(state.path(), std::string(cloud_test::absent_cloud_base));
  std::int64_t now = 1'780'000'000'000;

  WatchedHub() {
    init_log_file(state.path());
    cloud_test::register_hub(state.path());
    ctx->wall_now = [this] { return now; };
  }
  std::vector<std::string> log() const { return logged(*log_file_path()); }
  // The watch's own lines, without the sender's about the cloud being away.
  std::vector<std::string> watch_log() const {
    std::vector<std::string> lines;
    for (auto& line : log()) {
      if (!line.starts_with("hub: ")) lines.push_back(std::move(line));
    }
    return lines;
  }
  std::vector<ReportItem> held() { return cloud_test::held_reports(*ctx); }
  void arm(std::string_view body) {
    run(apply_anchor_settings(*ctx, parse_anchor_settings(nlohmann::json::parse(body))));
  }
  void fix(const NmeaFix& fix) {
    now += 1000;
    run(evaluate_anchor_watch(*ctx, "ovi_gps_boat", fix));
  }
};

NmeaFix at(double lat, double lon) {
  NmeaFix fix;
  fix.lat = lat;
  fix.lon = lon;
  fix.sats = 9;
  return fix;
}

TEST(WatchContext, SettingsAreLoggedOnceAndWakeThePolls) {
  WatchedHub hub;
  hub.arm(R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50})");
  EXPECT_TRUE(hub.ctx->gps_wake.try_take());
  EXPECT_TRUE(hub.ctx->router_wake.try_take());
  hub.arm(R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":70})");
  hub.arm(R"({"sig":0})");
  hub.arm(R"({"sig":0})");
  const std::vector<std::string> expected{"watch: armed (sig 42, anchor radius 50m warn 0m)",
                                          "watch: disarmed by cloud config"};
  EXPECT_EQ(hub.log(), expected);
  EXPECT_FALSE(hub.ctx->live.unshared().position.watch_settings);
}

TEST(WatchContext, DragIsLoggedQueuedAndWakesTheCheckIn) {
  WatchedHub hub;
  hub.arm(R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50})");
  NmeaFix first = at(51.499953, -1.250456);  // 52 m out: outside, but within its accuracy
  first.acc = 5;
  hub.fix(first);
  EXPECT_EQ(hub.ctx->position_changed.revision(), 1u);
  EXPECT_TRUE(hub.held().empty());
  EXPECT_FALSE(hub.ctx->checkin_wake.try_take());

  hub.fix(at(51.500123, -1.250456));
  EXPECT_EQ(hub.ctx->position_changed.revision(), 2u);
  // Both went to the sender at once, in one delta batch, which waits for the cloud with its seq.
  const auto& kept = hub.ctx->report_send_state.unshared();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->seq, 1u);
  const auto backlog = hub.held();
  ASSERT_EQ(backlog.size(), 2u);
  EXPECT_EQ(backlog[0].device, "ovi_gps_boat");
  EXPECT_EQ(backlog[0].event, "gps.measurement");
  EXPECT_EQ(backlog[0].params.at("anchorsig"), "42");
  EXPECT_EQ(backlog[1].event, "anchor.motion");
  const ReportParams event{
      {"dist", "71"}, {"limit", "50"}, {"lat", "51.500123"}, {"lon", "-1.250456"}, {"anchorsig", "42"}};
  EXPECT_EQ(backlog[1].params, (decltype(backlog[1].params){event.begin(), event.end()}));
  EXPECT_TRUE(hub.ctx->checkin_wake.try_take());
  EXPECT_EQ(hub.ctx->checkin_requested_ms, hub.now);

  const auto log = hub.watch_log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1], "watch: ovi_gps_boat - anchor.motion (dist=71 limit=50 lat=51.500123 lon=-1.250456)");

  const auto& live = hub.ctx->live.unshared().position;
  ASSERT_TRUE(live.live_fix);
  EXPECT_EQ(live.live_fix->mode, "anchor");
  EXPECT_EQ(live.live_fix->at_ms, hub.now);
  EXPECT_EQ(live.live_fix->inside, Inside::outside);
}

TEST(WatchContext, LeaseMakesEveryFixASample) {
  WatchedHub hub;
  hub.arm(R"({"sig":42,"lat":51.499485,"lon":-1.250456,"radiusM":50})");
  hub.ctx->watch_lease_until_ms = hub.now + 1'500;
  hub.fix(at(51.499485, -1.250456));  // lease ends 500 ms later
  EXPECT_EQ(hub.held().size(), 1u);
  hub.fix(at(51.499485, -1.250456));  // lease over: close to the anchor, no sample
  EXPECT_EQ(hub.held().size(), 1u);
}

TEST(WatchContext, UnderwayIsLogged) {
  WatchedHub hub;
  NmeaFix moving = at(50, -4);
  moving.sogKn = 6;
  hub.fix(moving);
  hub.fix(moving);
  const auto log = hub.watch_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "gps: ovi_gps_boat - underway");
}

TEST(WatchContext, BacklogKeepsTheNewest240) {
  WatchedHub hub;
  run([](HubContext& ctx) -> boost::asio::awaitable<void> {
    for (int i = 0; i < 242; ++i) {
      ReportItem item{"d", std::to_string(i), {}};
      co_await push_report_backlog(ctx, std::move(item));
    }
  }(*hub.ctx));
  const auto& backlog = hub.ctx->report_backlog.unshared();
  ASSERT_EQ(backlog.size(), 240u);
  EXPECT_EQ(backlog.front().event, "2");
  EXPECT_EQ(backlog.back().event, "241");
  // One line for the first drop; the drops of the same minute are counted, not written.
  EXPECT_EQ(hub.log(), std::vector<std::string>{"hub: report backlog full - dropped 1 oldest sample(s)"});
  hub.now += 60'000;
  run(push_report_backlog(*hub.ctx, ReportItem{"d", "242", {}}));
  const std::vector<std::string> expected{"hub: report backlog full - dropped 1 oldest sample(s)",
                                          "hub: report backlog full - dropped 2 oldest sample(s) (2 time(s) in 60 s)"};
  EXPECT_EQ(hub.log(), expected);
}

}  // namespace
}  // namespace hub
