// The real ovik-hub following an NMEA feed in the test's own network namespace: the live position
// over TCP and UDP, the feed going silent and coming back, the GPS settings endpoint, a load of
// long-polling clients, and the fixes' reports on their way to the fake cloud.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/fake_cloud.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/nmea_test_lines.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"
#include "testing/test_waits.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::eventually;
using testing_support::FakeCloud;
using testing_support::hub_binary;
using testing_support::ProcessOptions;
using testing_support::TempDir;

constexpr std::string_view owner_key = "k-owner-0123456789";
constexpr std::string_view admin_key = "k-admin-0123456789";
constexpr std::string_view monitor_key = "k-monitor-0123456789";
constexpr std::string_view hub_id = "hub_0123456789abcdef01234567";
constexpr std::string_view token = "tK+9/x=Q";

// A receiver's feed replayed at a fixed rate: RMC and GGA for a boat moving slowly east, each
// pair a new position, over TCP (to every connection) or UDP (to 127.0.0.1).
constexpr std::string_view feed_script = R"py(
import socket, sys, threading, time
mode, port, rate = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
def line(body):
    x = 0
    for c in body.encode():
        x ^= c
    return "$%s*%02X\r\n" % (body, x)
def sentences(i):
    t = "%02d%02d%02d.00" % ((i // 36000) % 24, (i // 600) % 60, (i // 10) % 60)
    lon = "%09.4f" % (1131.0 + i * 0.0001)
    return (line("GPRMC,%s,A,4807.038,N,%s,E,0.4,084.4,230394,003.1,W" % (t, lon)) +
            line("GPGGA,%s,4807.038,N,%s,E,1,08,0.9,545.4,M,46.9,M,," % (t, lon))).encode()
if mode == "udp":
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    print("ready", file=sys.stderr, flush=True)
    i = 0
    while True:
        s.sendto(sentences(i), ("127.0.0.1", port))
        i += 1
        time.sleep(1 / rate)
else:
    # Like a navigation multiplexer: every connection gets the sentences of each tick from then on.
    srv = socket.socket()
    srv.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    srv.bind(("127.0.0.1", port))
    srv.listen(64)
    conns, lock = [], threading.Lock()
    def accept():
        while True:
            c, _ = srv.accept()
            with lock:
                conns.append(c)
    threading.Thread(target=accept, daemon=True).start()
    print("ready", file=sys.stderr, flush=True)
    i = 0
    while True:
        data = sentences(i)
        with lock:
            for c in list(conns):
                try:
                    c.sendall(data)
                except OSError:
                    conns.remove(c)
                    c.close()
        i += 1
        time.sleep(1 / rate)
)py";

class Feed {
 public:
  explicit Feed(std::string mode, double rate = 10) {
    testing_support::write_file(dir_ / "feed.py", feed_script);
    process_ = std::make_unique<ChildProcess>(
        "/usr/bin/python3", ProcessOptions{{(dir_ / "feed.py").string(), mode, "10110", std::to_string(rate)}, {}});
    if (!process_->wait_for_stderr("ready", 60s)) throw std::runtime_error("the NMEA feed did not start");
  }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
};

// A TCP feed on 127.0.0.1:10110 that serves one fix per permit the test gives: each connection
// waits for a permit, gets the RMC and GGA sentences of a new position, and is closed. So the hub
// records a new position only when the test lets it, however fast or slow the machine is. A
// connection the hub gives up on while it waits takes no permit.
class GatedFeed {
 public:
  GatedFeed() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(10110);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0) {
      throw std::runtime_error("the gated NMEA feed cannot listen");
    }
    thread_ = std::thread([this] { serve(); });
  }
  GatedFeed(const GatedFeed&) = delete;
  GatedFeed& operator=(const GatedFeed&) = delete;
  ~GatedFeed() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }

  void permit() {
    std::lock_guard lock(mutex_);
    ++permits_;
    changed_.notify_all();
  }

 private:
  static std::string sentences(int i) {
    char time[16];
    std::snprintf(time, sizeof time, "%02d%02d%02d.00", (i / 3600) % 24, (i / 60) % 60, i % 60);
    char lon[16];
    std::snprintf(lon, sizeof lon, "%09.4f", 1131.0 + i * 0.0001);
    using hub::testing_lines::nmea_line;
    return nmea_line(std::string("GPRMC,") + time + ",A,4807.038,N," + lon + ",E,0.4,084.4,230394,003.1,W") + "\r\n" +
           nmea_line(std::string("GPGGA,") + time + ",4807.038,N," + lon + ",E,1,08,0.9,545.4,M,46.9,M,,") + "\r\n";
  }
  static bool hung_up(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
  }
  void serve() {
    for (int i = 0;;) {
      const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        continue;
      }
      bool granted = false;
      {
        std::unique_lock lock(mutex_);
        while (!stopping_ && !granted && !hung_up(c)) {
          if (permits_ > 0) {
            --permits_;
            granted = true;
          } else {
            changed_.wait_for(lock, 50ms);
          }
        }
      }
      if (granted) {
        const auto data = sentences(i++);
        ::send(c, data.data(), data.size(), MSG_NOSIGNAL);
      }
      ::close(c);
    }
  }

  int listener_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  int permits_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

struct Reply {
  int status = 0;
  std::string body;
};

// One request on a connection of its own.
Reply request(std::string_view method, std::string_view target, std::string_view key, std::string_view body = "") {
  const int fd = testing_support::connect_loopback(testing_support::hub_port);
  if (fd < 0) return {};
  std::string text = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                     "Connection: close\r\nx-ovik-key: " + std::string(key) +
                     "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
  ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
  std::string out;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  Reply reply;
  if (out.size() > 12) reply.status = std::stoi(out.substr(9, 3));
  const auto split = out.find("\r\n\r\n");
  if (split != std::string::npos) reply.body = out.substr(split + 4);
  return reply;
}

json live(std::string_view query = "") {
  const auto reply = request("GET", "/api/hub/gps/live" + std::string(query), monitor_key);
  if (reply.status != 200) return json();
  return json::parse(reply.body, nullptr, false);
}

struct HubSetup {
  std::string asan_options;
  bool registered = false;  // with the fake cloud's vehicle id and token
};

class FollowingHub {
 public:
  explicit FollowingHub(std::string protocol, HubSetup setup = {}) {
    hub::HubConfig config;
    if (setup.registered) {
      config.hub_id = hub_id;
      config.vid = "v-1";
      config.token = token;
      config.enabled = true;
    }
    config.member_keys = {{std::string(owner_key), "u-owner", "owner"},
                          {std::string(admin_key), "u-admin", "admin"},
                          {std::string(monitor_key), "u-monitor", "monitor"}};
    config.gps.kind = "nmea";
    config.gps.host = "127.0.0.1";
    config.gps.port = 10110;
    config.gps.devId = "ovi_gps_t";
    config.gps.enabled = true;
    config.gps.protocol = std::move(protocol);
    if (!hub::save_hub_config(state_.path(), config)) throw std::runtime_error("hub.json could not be written");
    auto options = testing_support::hub_options(state_.path());
    options.env["ASAN_OPTIONS"] = setup.asan_options.empty() ? std::nullopt : std::optional(setup.asan_options);
    process_ = std::make_unique<ChildProcess>(hub_binary(), options);
    if (!testing_support::hub_ready(*process_)) throw std::runtime_error("the hub did not start");
  }
  ChildProcess& process() { return *process_; }
  const TempDir& dir() const { return state_; }

  // The live reply once it holds a fix; null when none came in time.
  json first_fix() {
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until) {
      auto reply = live();
      if (reply.is_object() && reply["fix"].is_object()) return reply;
      std::this_thread::sleep_for(100ms);
    }
    return json();
  }

 private:
  TempDir state_;
  std::unique_ptr<ChildProcess> process_;
};

long resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

void follows_the_feed(const std::string& protocol) {
  Feed feed(protocol.empty() ? "tcp" : protocol);
  FollowingHub hub(protocol);
  const auto first = hub.first_fix();
  ASSERT_TRUE(first.is_object()) << hub.process().stderr_text();
  EXPECT_EQ(first["fix"]["devId"], "ovi_gps_t");
  EXPECT_NEAR(first["fix"]["lat"].get<double>(), 48.1173, 1e-6);
  EXPECT_EQ(first["fix"]["sats"], 8);
  EXPECT_EQ(first["state"], "unarmed");

  // A caller that is current waits, and is answered as soon as a newer fix is recorded.
  const auto seq = first["seq"].get<std::uint64_t>();
  const auto asked = std::chrono::steady_clock::now();
  const auto next = live("?since=" + std::to_string(live()["seq"].get<std::uint64_t>()));
  const auto waited = std::chrono::steady_clock::now() - asked;
  ASSERT_TRUE(next.is_object());
  EXPECT_GT(next["seq"].get<std::uint64_t>(), seq);
  EXPECT_LT(waited, 10s);  // the poll runs every second while somebody listens
  EXPECT_EQ(next["fix"]["devId"], "ovi_gps_t");
}

TEST(GpsProcess, LivePositionFollowsATcpFeed) {
  follows_the_feed("");
}

TEST(GpsProcess, LivePositionFollowsAUdpFeed) {
  follows_the_feed("udp");
}

TEST(GpsProcess, SilentFeedIsReportedOnceAndItsReturnToo) {
  FollowingHub hub("");
  const std::string not_answering =
      "gps: 127.0.0.1 - the GPS source is not answering (127.0.0.1:10110 refused the "
      "connection (Connection refused)); normal while the navigation system is off - "
      "the hub keeps checking in the background";
  ASSERT_TRUE(hub.process().wait_for_stderr(not_answering, 60s)) << hub.process().stderr_text();
  {
    Feed feed("tcp");
    // The back-off after the first failure is 5 s, after the second 10 s.
    ASSERT_TRUE(hub.process().wait_for_stderr("gps: 127.0.0.1 - the GPS source is answering again; fix acquired", 25s))
        << hub.process().stderr_text();
  }
  const auto log = hub.process().stderr_text();
  EXPECT_EQ(log.find("is not answering"), log.rfind("is not answering")) << log;
}

TEST(GpsProcess, OwnerSetsTheSourceAdminIsRefused) {
  FollowingHub hub("");
  const auto refused = request("POST", "/api/hub/gps", admin_key, R"({"kind":"nmea","host":"10.77.0.2"})");
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"error":"configuring the GPS source needs a co-owner or the owner"})");

  const auto stored = request("POST", "/api/hub/gps", owner_key,
                              R"({"kind":"nmea","host":" 10.77.0.2 ","devId":"ovi_gps_t","protocol":"UDP"})");
  ASSERT_EQ(stored.status, 200) << stored.body;
  const auto status = json::parse(stored.body);
  EXPECT_EQ(status["gps"], json::parse(R"({"kind":"nmea","host":"10.77.0.2","port":10110,"protocol":"udp",)"
                                       R"("username":"","devId":"ovi_gps_t","enabled":true,"hasPassword":false})"));
  const auto file = hub::load_hub_config(hub.dir().path());
  EXPECT_EQ(file.gps.host, "10.77.0.2");
  EXPECT_EQ(file.gps.protocol, "udp");
}

// 50 members follow the position: every one sees each revision, in order, and the hub's memory
// does not grow with the requests. The feed gives the next fix only once every member has seen
// the last one, so a busy machine slows the test down instead of making a member miss a revision.
TEST(GpsProcess, FiftyLongPollersSeeEveryRevisionInOrder) {
  GatedFeed feed;
  feed.permit();
  // Freed memory goes straight back to the allocator rather than into the sanitizer's
  // quarantine, so that the resident size shows what the hub itself keeps.
  FollowingHub hub("", {"quarantine_size_mb=0:thread_local_quarantine_size_kb=0"});
  const auto first = hub.first_fix();
  ASSERT_TRUE(first.is_object()) << hub.process().stderr_text();
  const std::uint64_t start = first["seq"].get<std::uint64_t>();

  constexpr int clients = 50;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable progressed;
  std::vector<std::vector<std::uint64_t>> seen(clients);
  std::vector<std::uint64_t> latest(clients, 0);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::uint64_t since = start;
      {
        std::lock_guard lock(mutex);
        latest[c] = since;
      }
      progressed.notify_all();
      while (!stop) {
        const auto reply = live("?since=" + std::to_string(since));
        if (!reply.is_object()) break;
        const auto seq = reply["seq"].get<std::uint64_t>();
        std::lock_guard lock(mutex);
        if (seq != since) seen[c].push_back(seq);
        since = latest[c] = seq;
        progressed.notify_all();
      }
    });
  }
  // Waits until every member has seen `revision`; false after a wait far beyond any normal step.
  const auto all_saw = [&](std::uint64_t revision) {
    std::unique_lock lock(mutex);
    return progressed.wait_for(lock, 60s, [&] {
      for (const auto seq : latest) {
        if (seq < revision) return false;
      }
      return true;
    });
  };

  constexpr std::uint64_t warm_steps = 20, steps = 80;
  long warm_kb = 0;
  bool in_step = all_saw(start);
  for (std::uint64_t step = 1; in_step && step <= steps; ++step) {
    feed.permit();
    in_step = all_saw(start + step);
    if (step == warm_steps) warm_kb = resident_kb(hub.process().pid());
  }
  const long end_kb = resident_kb(hub.process().pid());
  stop = true;
  feed.permit();  // the members' waiting polls end with one more revision
  for (auto& t : threads) t.join();
  ASSERT_TRUE(in_step) << "the members did not all see a revision\n" << hub.process().stderr_text();

  for (int c = 0; c < clients; ++c) {
    ASSERT_GE(seen[c].size(), steps) << "client " << c;
    for (std::size_t i = 1; i < seen[c].size(); ++i) {
      EXPECT_EQ(seen[c][i], seen[c][i - 1] + 1) << "client " << c << " skipped or reordered a revision";
    }
  }
#if !defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's shadow memory grows with every address the hub touches, so the resident
  // size says nothing there about what the hub keeps.
  EXPECT_LT(end_kb - warm_kb, 8 * 1024) << "from " << warm_kb << " kB to " << end_kb << " kB";
#else
  (void)end_kb;
#endif
}

// The first delta batch of the cloud's first fix from a hub that just started.
json first_delta_with_a_fix(FakeCloud& cloud) {
  json found;
  eventually(
      [&] {
        for (const auto& batch : cloud.batches()) {
          if (batch["body"]["kind"] != "delta") continue;
          for (const auto& item : batch["body"]["items"]) {
            if (item["event"] == "gps.measurement") {
              found = batch;
              return true;
            }
          }
        }
        return false;
      },
      60s);
  return found;
}

// A hub's first fix reaches the cloud at once, in a delta batch with the first sequence number,
// long before the first check-in.
TEST(GpsProcess, FirstFixReachesTheCloudAtOnceInADeltaBatchOfItsOwn) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  Feed feed("tcp");
  FollowingHub hub("", {.asan_options = "", .registered = true});
  const auto batch = first_delta_with_a_fix(cloud);
  ASSERT_TRUE(batch.is_object()) << hub.process().stderr_text();
  EXPECT_EQ(batch["body"]["seq"], 1);
  ASSERT_EQ(batch["body"]["items"].size(), 1u);
  const auto& item = batch["body"]["items"][0];
  EXPECT_EQ(item["device"], "ovi_gps_t");
  EXPECT_EQ(item["params"]["lat"], "48.117300");
  EXPECT_EQ(item["params"]["anchorsig"], "0");
  EXPECT_EQ(batch["path"].get<std::string>().substr(0, 17), "/api/agent/batch?");
  EXPECT_EQ(testing_support::batch_query_value(batch, "vid"), "v-1");
  EXPECT_EQ(testing_support::batch_query_value(batch, "device"), hub_id);
  EXPECT_EQ(testing_support::batch_query_value(batch, "t"), token);
  EXPECT_EQ(testing_support::batch_query_value(batch, "anchorsig"), "0");
  // Nothing reached the cloud before it, not even a check-in.
  EXPECT_EQ(cloud.batches().front()["raw"], batch["raw"]);
}

// A cloud that takes the report post and never answers holds the post for the sender's whole
// time limit, but the poll goes on judging a fix every second meanwhile.
TEST(GpsProcess, FixesAreJudgedOnTimeWhileTheCloudHoldsItsAnswer) {
  FakeCloud cloud;
  ASSERT_TRUE(cloud.ready());
  ASSERT_TRUE(cloud.default_batch_answer(0));
  Feed feed("tcp");
  FollowingHub hub("", {.asan_options = "", .registered = true});
  ASSERT_TRUE(first_delta_with_a_fix(cloud).is_object()) << hub.process().stderr_text();

  // Somebody listens, so the poll runs every second: three new fixes, each judged and published.
  std::uint64_t since = live()["seq"].get<std::uint64_t>();
  for (int i = 0; i < 3; ++i) {
    const auto next = live("?since=" + std::to_string(since));
    ASSERT_TRUE(next.is_object());
    ASSERT_GT(next["seq"].get<std::uint64_t>(), since);
    since = next["seq"].get<std::uint64_t>();
  }
  // All while the first post still waited for its answer.
  EXPECT_TRUE(cloud.events_of("batch-gone").empty()) << hub.process().stderr_text();
}

}  // namespace
