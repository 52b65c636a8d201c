// The real ovik-hub following an NMEA feed in the test's own network namespace: the live position
// over TCP and UDP, the feed going silent and coming back, the GPS settings endpoint, and a load
// of long-polling clients.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::hub_binary;
using testing_support::ProcessOptions;
using testing_support::TempDir;

constexpr std::string_view owner_key = "k-owner-0123456789";
constexpr std::string_view admin_key = "k-admin-0123456789";
constexpr std::string_view monitor_key = "k-monitor-0123456789";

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
    if (!process_->wait_for_stderr("ready", 20s)) throw std::runtime_error("the NMEA feed did not start");
  }

 private:
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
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

class FollowingHub {
 public:
  explicit FollowingHub(std::string protocol, std::string asan_options = "") {
    hub::HubConfig config;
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
    options.env["ASAN_OPTIONS"] = asan_options.empty() ? std::nullopt : std::optional(asan_options);
    process_ = std::make_unique<ChildProcess>(hub_binary(), options);
    if (!process_->wait_for_stderr(testing_support::hub_banner, 20s)) throw std::runtime_error("the hub did not start");
  }
  ChildProcess& process() { return *process_; }
  const TempDir& dir() const { return state_; }

  // The live reply once it holds a fix; null when none came in time.
  json first_fix() {
    const auto until = std::chrono::steady_clock::now() + 20s;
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
  ASSERT_TRUE(hub.process().wait_for_stderr(not_answering, 20s)) << hub.process().stderr_text();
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

// 50 members follow the position while the feed sends 10 fixes a second: every one sees each
// revision, in order, and the hub's memory does not grow with the requests.
TEST(GpsProcess, FiftyLongPollersSeeEveryRevisionInOrder) {
  Feed feed("tcp", 10);
  // Freed memory goes straight back to the allocator rather than into the sanitizer's
  // quarantine, so that the resident size shows what the hub itself keeps.
  FollowingHub hub("", "quarantine_size_mb=0:thread_local_quarantine_size_kb=0");
  const auto first = hub.first_fix();
  ASSERT_TRUE(first.is_object()) << hub.process().stderr_text();

  constexpr int clients = 50;
  std::atomic<bool> stop{false};
  std::vector<std::vector<std::uint64_t>> seen(clients);
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      std::uint64_t since = live()["seq"].get<std::uint64_t>();
      while (!stop) {
        const auto reply = live("?since=" + std::to_string(since));
        if (!reply.is_object()) break;
        const auto seq = reply["seq"].get<std::uint64_t>();
        if (seq != since) seen[c].push_back(seq);
        since = seq;
      }
    });
  }
  std::this_thread::sleep_for(3s);
  const long warm_kb = resident_kb(hub.process().pid());
  std::this_thread::sleep_for(5s);
  const long end_kb = resident_kb(hub.process().pid());
  stop = true;
  for (auto& t : threads) t.join();

  for (int c = 0; c < clients; ++c) {
    ASSERT_GE(seen[c].size(), 4u) << "client " << c;
    for (std::size_t i = 1; i < seen[c].size(); ++i) {
      EXPECT_EQ(seen[c][i], seen[c][i - 1] + 1) << "client " << c << " skipped or reordered a revision";
    }
  }
  EXPECT_LT(end_kb - warm_kb, 8 * 1024) << "from " << warm_kb << " kB to " << end_kb << " kB";
}

}  // namespace
