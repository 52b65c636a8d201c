#include "hub/position/gps_poll.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/cloud_test_hub.hpp"
#include "testing/loopback_test_sockets.hpp"
#include "testing/nmea_stream_feed.hpp"
#include "testing/nmea_test_lines.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using std::chrono::seconds;
using testing_lines::nmea_line;
using testing_support::TempDir;

const std::string gga = nmea_line("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";

// A TCP NMEA feed on loopback that sends its sentences to every connection; on a port of the
// system's choice, or on the one given (a feed coming back where it was).
class TcpFeed {
 public:
  explicit TcpFeed(std::uint16_t port = 0) {
    if (port == 0) {
      const auto listener = testing_sockets::listen_loopback(8);
      listener_ = listener.fd;
      port_ = listener.port;
    } else {
      listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
      const int on = 1;
      ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 8) != 0) {
        throw std::runtime_error("the feed's port is taken");
      }
      port_ = port;
    }
    thread_ = std::thread([this] {
      for (;;) {
        const int fd = ::accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        ::send(fd, gga.data(), gga.size(), MSG_NOSIGNAL);
        ::close(fd);
      }
    });
  }
  ~TcpFeed() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

struct PolledHub {
  TempDir state;
  std::shared_ptr<HubContext> ctx;
  std::vector<std::string> log;
  std::int64_t now = 1'780'000'000'000;
  asio::io_context io;  // the polls' (a feed held open lives on it), outliving the poller
  std::optional<GpsPoller> poller;

  // `listen`: how long a read waits for sentences. The tests of silent feeds wait the short
  // default, which their log lines tell; a test whose feed answers gives a busy machine all the
  // time it may need to schedule the feed, since the read ends as soon as the sentences come.
  explicit PolledHub(std::chrono::milliseconds listen = 500ms)
      : ctx(build_hub_context(state.path(), "https://cloud.invalid")) {
    ctx->wall_now = [this] { return now; };
    auto http = make_lan_http_client(LanHttpOptions{std::chrono::milliseconds(2'000), 65'536});
    NmeaFeedTiming timing;
    timing.connect = 500ms;
    timing.listen = listen;
    poller.emplace(*ctx, std::move(*http), timing, [this](std::string_view line) { log.emplace_back(line); });
  }

  void source(GpsConfig gps) {
    HubConfig config = load_hub_config(state.path());
    config.gps = std::move(gps);
    ASSERT_TRUE(save_hub_config(state.path(), config));
  }

  seconds poll() {
    auto future = asio::co_spawn(io, poller->poll_once(), asio::use_future);
    io.restart();
    while (future.wait_for(0s) != std::future_status::ready) io.run_one();
    return future.get();
  }

  // Runs the pause after a poll with `wake` given while it waits; whether the pause had ended a
  // moment later. The pause is then ended for good, as the loop would on a changed source.
  bool pause_ends_on(seconds delay, const std::function<void()>& wake) {
    asio::io_context io;
    bool ended = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          co_await poller->pause(delay);
          ended = true;
        },
        asio::detached);
    io.run_for(20ms);  // now waiting
    wake();
    io.run_for(300ms);
    const bool early = ended;
    wake_gps_poll(*ctx);
    while (!ended) io.run_one();
    return early;
  }

  template <class Change>
  void change_live(Change change) {
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          auto live = co_await ctx->live.lock();
          change(live->position);
        },
        asio::detached);
    io.run();
  }

  std::optional<LiveFix> live_fix() {
    asio::io_context io;
    auto future = asio::co_spawn(
        io,
        [this]() -> asio::awaitable<std::optional<LiveFix>> {
          auto live = co_await ctx->live.lock();
          co_return live->position.live_fix;
        },
        asio::use_future);
    io.run();
    return future.get();
  }
};

GpsConfig nmea_source(std::uint16_t port, std::string protocol = "") {
  GpsConfig gps;
  gps.kind = "nmea";
  gps.host = "127.0.0.1";
  gps.port = port;
  gps.devId = "ovi_gps_t";
  gps.enabled = true;
  gps.protocol = std::move(protocol);
  return gps;
}

constexpr auto answering_feed = std::chrono::milliseconds(30'000);

TEST(GpsPoll, FixFromTheFeedBecomesTheLiveFixOfTheDevice) {
  TcpFeed feed;
  PolledHub hub(answering_feed);
  hub.source(nmea_source(feed.port()));
  EXPECT_EQ(hub.poll(), seconds(60));
  const auto live = hub.live_fix();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->device_id, "ovi_gps_t");
  EXPECT_NEAR(live->fix.lat, 48.1173, 1e-6);
  EXPECT_EQ(hub.ctx->position_changed.revision(), 1u);
  EXPECT_TRUE(hub.log.empty());
}

TEST(GpsPoll, CadenceFollowsListenersLeaseAndWatch) {
  TcpFeed feed;
  PolledHub hub(answering_feed);
  hub.source(nmea_source(feed.port()));
  hub.ctx->live_listeners = 2;
  EXPECT_EQ(hub.poll(), seconds(1));
  hub.ctx->live_listeners = 0;
  hub.ctx->watch_lease_until_ms = hub.now + 1;
  EXPECT_EQ(hub.poll(), seconds(10));
  hub.now += 1;  // the lease has ended
  EXPECT_EQ(hub.poll(), seconds(60));

  // Watching: the anchor armed in the settings in force.
  AnchorWatchSettings settings;
  settings.anchor_armed = true;
  settings.lat = 48.1173;
  settings.lon = 11.5167;
  settings.radiusM = 50;
  settings.sig = 9;
  hub.change_live([&](PositionLiveState& p) { p.watch_settings = settings; });
  EXPECT_EQ(hub.poll(), seconds(30));
  hub.ctx->live_listeners = 1;  // a listener still comes first
  EXPECT_EQ(hub.poll(), seconds(1));
  hub.ctx->live_listeners = 0;
  hub.change_live([&](PositionLiveState& p) { p.watch_settings.reset(); });
  EXPECT_EQ(hub.poll(), seconds(60));

  // Watching: this device's own watch state armed or under way. A disabled source keeps its state
  // as it is (a fix would align it to the settings again).
  auto disabled = nmea_source(feed.port());
  disabled.enabled = false;
  hub.source(disabled);
  for (const bool underway : {false, true}) {
    hub.change_live([&](PositionLiveState& p) {
      auto& state = p.watch_states["ovi_gps_t"];
      state.anchor_armed = !underway;
      state.underway = underway;
    });
    EXPECT_EQ(hub.poll(), seconds(30)) << underway;
  }
  // Another device's watch state says nothing about this source.
  hub.change_live([&](PositionLiveState& p) {
    p.watch_states["ovi_gps_t"] = {};
    p.watch_states["ovi_gps_other"].underway = true;
  });
  EXPECT_EQ(hub.poll(), seconds(60));
}

TEST(GpsPoll, ListenerWakeShortensThePauseButNeverTheBackOff) {
  PolledHub hub;
  hub.source(nmea_source(testing_sockets::free_loopback_port(SOCK_STREAM)));
  hub.ctx->live_listeners = 1;
  const auto listener = [&] { hub.ctx->gps_wake.notify_one(); };
  const auto change = [&] { wake_gps_poll(*hub.ctx); };
  EXPECT_EQ(hub.poll(), seconds(5));
  EXPECT_FALSE(hub.pause_ends_on(seconds(5), listener));
  EXPECT_EQ(hub.poll(), seconds(10));
  EXPECT_TRUE(hub.pause_ends_on(seconds(10), change));

  // A source that answers pauses as the table says, and a listener ends that pause.
  TcpFeed feed;
  hub.source(nmea_source(feed.port()));
  EXPECT_EQ(hub.poll(), seconds(1));
  EXPECT_TRUE(hub.pause_ends_on(seconds(60), listener));
}

TEST(GpsPoll, SilentFeedLogsOnceBacksOffAndAnnouncesItsReturn) {
  PolledHub hub;
  const auto port = testing_sockets::free_loopback_port(SOCK_STREAM);
  hub.source(nmea_source(port));
  hub.ctx->live_listeners = 1;  // back-off wins over the fast pace
  for (const int expected : {5, 10, 20, 40}) EXPECT_EQ(hub.poll(), seconds(expected));
  ASSERT_EQ(hub.log.size(), 1u);
  EXPECT_EQ(hub.log[0], "gps: 127.0.0.1 - the GPS source is not answering (127.0.0.1:" + std::to_string(port) +
                            " refused the connection (Connection refused)); normal while the navigation system is "
                            "off - the hub keeps checking in the background");
  TcpFeed feed(port);  // the same source starts answering
  EXPECT_EQ(hub.poll(), seconds(1));
  ASSERT_EQ(hub.log.size(), 2u);
  EXPECT_EQ(hub.log[1], "gps: 127.0.0.1 - the GPS source is answering again; fix acquired");
}

TEST(GpsPoll, UnusableOrUnknownSourcesAreNotRead) {
  PolledHub hub;
  auto off = nmea_source(testing_sockets::free_loopback_port(SOCK_STREAM));
  off.enabled = false;
  hub.source(off);
  EXPECT_EQ(hub.poll(), seconds(60));
  auto capitals = nmea_source(testing_sockets::free_loopback_port(SOCK_STREAM));
  capitals.kind = "NMEA";
  hub.source(capitals);
  EXPECT_EQ(hub.poll(), seconds(60));
  EXPECT_EQ(hub.poll(), seconds(60));
  ASSERT_EQ(hub.log.size(), 1u);
  EXPECT_EQ(hub.log[0], "gps: 127.0.0.1 - no driver for GPS source kind 'NMEA'");
}

// A Cradlepoint router's GPS status, from a real HTTP server that answers what the test wrote.
constexpr std::string_view router_script = R"py(
import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        with open(sys.argv[1]) as f:
            status, body = f.read().split("\n", 1)
        ok = self.path == "/api/status/gps" and self.headers.get("Authorization") == "Basic YWRtaW46c2VjcmV0"
        data = body.encode() if ok else b"{}"
        self.send_response(int(status) if ok else 404)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print("ready %d" % server.server_address[1], file=sys.stderr, flush=True)
server.serve_forever()
)py";

TEST(GpsPoll, CradlepointSourceLogsEachNewFailureOnceAndItsFix) {
  TempDir dir;
  testing_support::write_file(dir / "router.py", router_script);
  testing_support::write_file(dir / "answer", "401\n{}");
  testing_support::ChildProcess router("/usr/bin/python3",
                                       {{(dir / "router.py").string(), (dir / "answer").string()}, {}});
  ASSERT_TRUE(router.wait_for_stderr("\n", 60s));
  std::uint16_t port = 0;
  ASSERT_EQ(std::sscanf(router.stderr_text().c_str(), "ready %hu", &port), 1);

  PolledHub hub;
  GpsConfig gps;
  gps.kind = "cradlepoint";
  gps.host = "127.0.0.1";
  gps.port = port;  // neither 80 nor 443: plain HTTP with the port
  gps.username = "admin";
  gps.password = "secret";
  gps.devId = "ovi_router_gps";
  gps.enabled = true;
  hub.source(gps);
  hub.ctx->live_listeners = 1;
  EXPECT_EQ(hub.poll(), seconds(10));
  EXPECT_EQ(hub.poll(), seconds(10));
  testing_support::write_file(dir / "answer", "500\n{}");
  hub.poll();
  testing_support::write_file(dir / "answer", "200\n<html>busy</html>");
  hub.poll();
  testing_support::write_file(dir / "answer", "200\n{\"success\":true,\"data\":{\"fix\":{}}}");
  hub.poll();
  testing_support::write_file(dir / "answer",
                              "200\n{\"success\":true,\"data\":{\"fix\":{\"latitude\":47.5,\"longitude\":-122.3,"
                              "\"accuracy\":4}}}");
  hub.poll();
  const std::vector<std::string> expected = {
      "gps: 127.0.0.1 - router refused the sign-in (check the GPS device's admin username/password)",
      "gps: 127.0.0.1 - router returned HTTP 500",
      "gps: 127.0.0.1 - error decoding response body: parse error at line 1, column 1: syntax error while parsing "
      "value - invalid literal; last read: '<'",
      "gps: 127.0.0.1 - reachable, but no GPS lock yet (check the antenna / NCOS GPS)",
      "gps: 127.0.0.1 - fix acquired",
  };
  EXPECT_EQ(hub.log, expected);
  const auto live = hub.live_fix();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->device_id, "ovi_router_gps");
  EXPECT_EQ(live->fix.acc, 4.0);
}

using testing_feeds::NmeaStreamFeed;

TEST(GpsPoll, WatchedFeedIsHeldOpenAndEachFixReadAsItComes) {
  NmeaStreamFeed feed;
  PolledHub hub(answering_feed);
  hub.source(nmea_source(feed.port()));
  hub.ctx->live_listeners = 1;
  for (int cycle = 0; cycle < 4; ++cycle) {
    if (cycle > 0) {
      ASSERT_EQ(feed.send_cycle(), cycle);
    }
    EXPECT_EQ(hub.poll(), seconds(0)) << cycle;  // the next fix is read at once
    EXPECT_TRUE(hub.poller->holding());
    const auto live = hub.live_fix();
    ASSERT_TRUE(live);
    EXPECT_NEAR(live->fix.lon, NmeaStreamFeed::longitude(cycle), 1e-9);
    EXPECT_EQ(hub.ctx->position_changed.revision(), static_cast<std::uint64_t>(cycle + 1));
  }
  EXPECT_EQ(feed.connections(), 1);

  // The last request ended: held through the linger its end set; after it, the held connection
  // is closed and the source read once, as the table's pace reads it.
  hub.ctx->live_listeners = 0;
  hub.ctx->live_hold_until_ms = hub.now + live_hold_linger_ms;
  feed.send_cycle();
  EXPECT_EQ(hub.poll(), seconds(0));
  hub.now += live_hold_linger_ms;
  EXPECT_EQ(hub.poll(), seconds(60));
  EXPECT_FALSE(hub.poller->holding());
  EXPECT_TRUE(feed.wait_closed_by_reader(2));
  EXPECT_EQ(feed.connections(), 2);
  EXPECT_NEAR(hub.live_fix()->fix.lon, NmeaStreamFeed::longitude(5), 1e-9);
  EXPECT_EQ(hub.ctx->position_changed.revision(), 6u);
  EXPECT_TRUE(hub.log.empty());

  // Watched again: a new connection, greeted with the next cycle.
  hub.ctx->live_listeners = 1;
  EXPECT_EQ(hub.poll(), seconds(0));
  EXPECT_EQ(feed.connections(), 3);
  EXPECT_NEAR(hub.live_fix()->fix.lon, NmeaStreamFeed::longitude(6), 1e-9);

  // A changed source closes the held one.
  NmeaStreamFeed other;
  hub.source(nmea_source(other.port()));
  EXPECT_EQ(hub.poll(), seconds(0));
  EXPECT_TRUE(feed.wait_closed_by_reader(3));
  EXPECT_EQ(other.connections(), 1);
}

// A 10 Hz feed held open: the page sees every fix, each with its own distance, while the watch
// counts one a second, as when each fix was asked for, and the cloud gets one sample a second.
TEST(GpsPoll, HeldFeedShowsEveryFixButTheWatchCountsThemAtTheWatchedPace) {
  NmeaStreamFeed feed;
  PolledHub hub(answering_feed);
  hub.source(nmea_source(feed.port()));
  hub.ctx->live_listeners = 1;
  hub.ctx->watch_lease_until_ms = hub.now + 60'000;  // with a lease, every counted fix is a sample
  AnchorWatchSettings settings;                      // armed where the first fix is, with room to spare
  settings.anchor_armed = true;
  settings.lat = 48.1173;
  settings.lon = NmeaStreamFeed::longitude(0);
  settings.radiusM = 5'000;
  settings.sig = 9;
  hub.change_live([&](PositionLiveState& p) { p.watch_settings = settings; });
  double last_distance = -1;
  // The watch's memory of its last sample for the cloud: only a counted fix moves it.
  auto sampled_longitude = [&] {
    std::optional<double> lon;
    hub.change_live([&](PositionLiveState& p) {
      if (const auto& at = p.watch_states["ovi_gps_t"].last_sample_position) lon = at->lon;
    });
    return lon;
  };
  for (int cycle = 0; cycle < 12; ++cycle) {
    if (cycle > 0) {
      ASSERT_EQ(feed.send_cycle(), cycle);
    }
    EXPECT_EQ(hub.poll(), seconds(0));
    const auto live = hub.live_fix();
    ASSERT_TRUE(live);
    EXPECT_NEAR(live->fix.lon, NmeaStreamFeed::longitude(cycle), 1e-9) << cycle;
    ASSERT_TRUE(live->distance);
    EXPECT_GT(*live->distance, last_distance) << "each fix shown is judged on its own: " << cycle;
    last_distance = *live->distance;
    EXPECT_EQ(hub.ctx->position_changed.revision(), static_cast<std::uint64_t>(cycle + 1));
    // Fixes at 0 ms and 1,000 ms are counted; those between are only shown.
    const int counted = cycle < 10 ? 0 : 10;
    EXPECT_EQ(sampled_longitude(), std::optional(NmeaStreamFeed::longitude(counted))) << cycle;
    hub.now += 100;
  }
  EXPECT_EQ(feed.connections(), 1);
}

TEST(GpsPoll, HeldFeedThatFallsSilentIsBackedOffAndHeldAgainOnItsReturn) {
  NmeaStreamFeed feed;
  PolledHub hub;
  hub.source(nmea_source(feed.port()));
  hub.ctx->live_listeners = 1;
  EXPECT_EQ(hub.poll(), seconds(0));
  EXPECT_EQ(hub.poll(), seconds(5));  // nothing within the listen time
  EXPECT_FALSE(hub.poller->holding());
  EXPECT_TRUE(feed.wait_closed_by_reader(1));
  ASSERT_EQ(hub.log.size(), 1u);
  EXPECT_EQ(hub.log[0],
            "gps: 127.0.0.1 - the GPS source is not answering (connected to 127.0.0.1:" + std::to_string(feed.port()) +
                " but no NMEA sentences arrived in 0 s); normal while the navigation system is off - the "
                "hub keeps checking in the background");
  // The back-off is not ended by a listener.
  EXPECT_FALSE(hub.pause_ends_on(seconds(5), [&] { hub.ctx->gps_wake.notify_one(); }));
  EXPECT_EQ(hub.poll(), seconds(0));  // greeted by the next cycle
  EXPECT_TRUE(hub.poller->holding());
  ASSERT_EQ(hub.log.size(), 2u);
  EXPECT_EQ(hub.log[1], "gps: 127.0.0.1 - the GPS source is answering again; fix acquired");
}

TEST(GpsPoll, ListenerEndsThePauseOfAFeedThatClosesAfterEachCycle) {
  TcpFeed feed;  // one GGA per connection
  PolledHub hub(answering_feed);
  hub.source(nmea_source(feed.port()));
  hub.ctx->live_listeners = 1;
  EXPECT_EQ(hub.poll(), seconds(1));
  EXPECT_FALSE(hub.poller->holding());
  EXPECT_TRUE(hub.pause_ends_on(seconds(1), [&] { hub.ctx->gps_wake.notify_one(); }));
  // Without a listener the wake-up leaves the pause as it is.
  hub.ctx->live_listeners = 0;
  EXPECT_EQ(hub.poll(), seconds(60));
  hub.ctx->gps_wake.try_take();  // what ended the last pause for good
  EXPECT_FALSE(hub.pause_ends_on(seconds(60), [&] { hub.ctx->gps_wake.notify_one(); }));
}

TEST(GpsPoll, WatchedUdpFeedIsHeldOnItsPort) {
  const auto port = testing_sockets::free_loopback_port(SOCK_DGRAM);
  PolledHub hub(answering_feed);
  hub.source(nmea_source(port, "udp"));
  hub.ctx->live_listeners = 1;
  const int out = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The first poll binds the port, then waits; each later cycle is sent before its poll.
  auto first = asio::co_spawn(hub.io, hub.poller->poll_once(), asio::use_future);
  while (!hub.poller->holding()) hub.io.run_one();
  for (int cycle = 0; cycle < 3; ++cycle) {
    const auto text = NmeaStreamFeed::cycle(cycle);
    ::sendto(out, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (cycle == 0) {
      while (first.wait_for(0s) != std::future_status::ready) hub.io.run_one();
      EXPECT_EQ(first.get(), seconds(0));
    } else {
      EXPECT_EQ(hub.poll(), seconds(0));
    }
    EXPECT_NEAR(hub.live_fix()->fix.lon, NmeaStreamFeed::longitude(cycle), 1e-9);
  }
  ::close(out);
}

}  // namespace
}  // namespace hub
