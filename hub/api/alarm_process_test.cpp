// A flood through the real ovik-hub in the test's own network namespace, the cloud away: a hub
// killed between its answer to the sensor and the close starts again and sends the close; a disk
// that takes no write gets the sensor an error while the valves close all the same; and with the
// gateway named by a name its name server stops answering, the closes keep their pace.

#include <csignal>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/build_paths.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace alarm_process_test {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::FakeLinkTapGateway;
using Texts = std::vector<std::string>;

struct Reply {
  int status = 0;
  std::string body;
};

Reply call(std::string_view method, std::string_view target, std::string_view key = {}, std::string_view body = {}) {
  std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\n", method, target);
  if (!key.empty()) request += fmt::format("x-ovik-key: {}\r\n", key);
  request += fmt::format("Connection: close\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
  const auto raw = testing_support::loopback_http_exchange(testing_support::hub_port, request);
  Reply reply;
  if (!raw || raw->size() < 12) return reply;
  reply.status = std::stoi(raw->substr(9, 3));
  if (const auto end = raw->find("\r\n\r\n"); end != std::string::npos) reply.body = raw->substr(end + 4);
  return reply;
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 120s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

constexpr std::string_view flood_report = "/api/hub/shelly?event=flood.alarm&device=shellyflood-a1b2&k=s3cret&vid=v1";

// A gateway whose valves keep watering until the test lets a close take, and whose closes the
// test may leave unanswered.
class Gateway {
 public:
  Gateway() {
    peer_.set_responder([this](const std::string& body) -> std::optional<std::string> {
      const bool close = body.find(R"("cmd":7)") != std::string::npos;
      if (close && stall_closes_) return std::nullopt;
      if (body.find(R"("cmd":3)") != std::string::npos) {
        return FakeLinkTapGateway::http_reply(watering_ ? R"({"ret":0,"is_watering":true})"
                                                        : R"({"ret":0,"is_watering":false})");
      }
      if (body.find(R"("cmd":16)") != std::string::npos) {
        return FakeLinkTapGateway::http_reply(R"({"ret":0,"vol_unit":"L"})");
      }
      return FakeLinkTapGateway::http_reply(R"({"ret":0})");
    });
  }
  std::string host() const { return peer_.host(); }
  std::uint16_t port() const { return peer_.port(); }
  // The close commands received so far, as their bodies.
  Texts closes() const {
    Texts out;
    for (const auto& body : peer_.bodies()) {
      if (body.find(R"("cmd":7)") != std::string::npos) out.push_back(body);
    }
    return out;
  }
  std::atomic<bool> stall_closes_{false};
  std::atomic<bool> watering_{true};

 private:
  FakeLinkTapGateway peer_;  // last: its thread calls the responder until it is gone
};

class AlarmHub : public ::testing::Test {
 protected:
  void write_config(const std::string& gateway_host) {
    json config = {{"hub_id", "hub_0123456789abcdef01234567"},
                   {"vid", "v1"},
                   {"shelly_secret", "s3cret"},
                   {"member_keys",
                    {{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}},
                     {{"key", "k-monitor"}, {"uid", "u4"}, {"role", "monitor"}}}},
                   {"linktap", {{"host", gateway_host}, {"gwId", "G1"}, {"devIds", {"A1", "B2"}}}}};
    std::filesystem::create_directories(testing_support::hub_json_path(state_.path()).parent_path());
    testing_support::write_file(testing_support::hub_json_path(state_.path()), config.dump());
  }

  void start(const std::string& program = testing_support::hub_binary(), std::vector<std::string> args = {}) {
    auto options = testing_support::hub_options(state_.path());
    options.args = std::move(args);
    hub_.emplace(program, options);
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  void TearDown() override {
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  bool logged(std::string_view line, std::chrono::milliseconds timeout = 120s) {
    return hub_->wait_for_stderr(line, timeout);
  }

  std::filesystem::path journal() const { return state_.path() / "Saltwhistler" / "alarms.jsonl"; }

  json state_view(std::string_view query = "") {
    return json::parse(call("GET", fmt::format("/api/hub/linktap/state{}", query), "k-monitor").body);
  }

  testing_support::TempDir state_;
  std::optional<ChildProcess> hub_;
};

TEST_F(AlarmHub, AHubKilledBetweenItsAnswerAndTheCloseSendsTheCloseWhenItStartsAgain) {
  Gateway gateway;
  gateway.stall_closes_ = true;  // the first run's closes never get through
  write_config(gateway.host());
  start();
  ASSERT_TRUE(logged("linktap: watching 2 valve(s)"));
  const auto answered = call("GET", flood_report);
  EXPECT_EQ(answered.status, 200);
  EXPECT_EQ(answered.body, R"({"ok":true})");
  // Answered: the flood and both closes are on disk already.
  const std::string kept = testing_support::read_file(journal());
  EXPECT_NE(kept.find(R"("sensor":"shellyflood-a1b2")"), std::string::npos) << kept;
  EXPECT_NE(kept.find(R"({"close":{"devId":"A1","kind":"flood")"), std::string::npos) << kept;
  EXPECT_NE(kept.find(R"({"close":{"devId":"B2","kind":"flood")"), std::string::npos) << kept;
  const json before = state_view();
  ASSERT_EQ(before["floods"].size(), 1u);
  const std::string id = before["floods"][0]["id"];
  hub_->signal(SIGKILL);
  ASSERT_EQ(hub_->wait_exit(60s), 128 + SIGKILL);
  hub_.reset();

  const std::size_t stalled = gateway.closes().size();
  gateway.stall_closes_ = false;
  start();
  EXPECT_TRUE(
      logged("alarms: carried over from before the start: 1 active flood(s), 2 unconfirmed close(s) to send "
             "again, 1 report(s) for the cloud"));
  EXPECT_TRUE(
      logged("linktap: A1 - a flood close carried over from before the hub started - sending cmd 7 - gateway "
             "took it"));
  EXPECT_TRUE(
      logged("linktap: B2 - a flood close carried over from before the hub started - sending cmd 7 - gateway "
             "took it"));
  EXPECT_GE(gateway.closes().size(), stalled + 2);

  // The same alarm, still active: a page hears it by the same id, and no open goes through silently.
  const json after = state_view();
  ASSERT_EQ(after["floods"].size(), 1u);
  EXPECT_EQ(after["floods"][0]["id"], id);
  EXPECT_EQ(after["floods"][0]["state"], "active");
  const auto open =
      call("POST", "/api/hub/linktap/valve", "k-owner", R"({"devId":"A1","action":"open","durationSecs":60})");
  EXPECT_EQ(open.status, 409);
  EXPECT_NE(open.body.find("a flood is active - shellyflood-a1b2 reported 'flood.alarm' at "), std::string::npos)
      << open.body;

  // The valves report closed: each close is confirmed, and the page sees it.
  gateway.watering_ = false;
  ASSERT_TRUE(eventually([&] {
    const json view = state_view();
    return view["closes"].size() == 2u && view["closes"][0]["state"] == "confirmed" &&
           view["closes"][1]["state"] == "confirmed";
  }));
  EXPECT_EQ(state_view()["closes"][0]["alarmId"], id);
}

TEST_F(AlarmHub, AReportTheDiskCannotTakeGetsTheSensorAnErrorAndTheValvesCloseAllTheSame) {
  Gateway gateway;
  write_config(gateway.host());
  // Where the journal's temporary file goes there is a folder: no write can succeed.
  std::filesystem::create_directories(state_.path() / "Saltwhistler" / "alarms.jsonl.tmp");
  start();
  ASSERT_TRUE(logged("linktap: watching 2 valve(s)"));
  const auto refused = call("GET", flood_report);
  EXPECT_EQ(refused.status, 503);
  const std::string error = json::parse(refused.body)["error"];
  EXPECT_TRUE(error.starts_with("the hub could not put this report on its disk (could not write ")) << error;
  EXPECT_TRUE(error.ends_with(") - it acts on it all the same; send it again")) << error;
  ASSERT_TRUE(eventually([&] { return gateway.closes().size() >= 2; }));
  EXPECT_TRUE(logged("linktap: flood shutoff -> A1 command accepted"));
  EXPECT_TRUE(logged("linktap: flood shutoff -> B2 command accepted"));
  // The sensor sends it again: the same flood, no second close.
  EXPECT_EQ(call("GET", flood_report).status, 503);
  EXPECT_EQ(state_view()["floods"].size(), 1u);
  EXPECT_EQ(state_view()["floods"][0]["reports"], 2);
}

// The gateway by name: the test's name server answers the first lookup and none after it, each
// unanswered lookup held for 30 s by the resolver. The hub runs in a mount namespace of its own
// whose /etc/resolv.conf and /etc/hosts point every lookup at that name server.
TEST_F(AlarmHub, WithTheGatewaysNameServerSilentAFloodsClosesKeepTheirPace) {
  Gateway gateway;
  ChildProcess dns(
      "/usr/bin/python3",
      testing_support::ProcessOptions{
          {testing_support::source_path("testing/dns_stub.py"), "127.0.0.1", "gw.boat.test=127.0.0.1;-"}, {}});
  ASSERT_TRUE(dns.wait_for_stderr("dns stub ready", 60s));
  const testing_support::TempDir names;
  testing_support::write_file(names / "resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:1\n");
  testing_support::write_file(names / "hosts", "127.0.0.1 localhost\n");
  write_config(fmt::format("gw.boat.test:{}", gateway.port()));
  start("/usr/bin/unshare",
        {"-m", "--", "/bin/sh", "-c",
         R"(mount --bind "$1" /etc/resolv.conf && mount --bind "$2" /etc/hosts && exec "$0")",
         testing_support::hub_binary(), (names / "resolv.conf").string(), (names / "hosts").string()});
  ASSERT_TRUE(logged(fmt::format("linktap: watching 2 valve(s) via gw.boat.test:{}", gateway.port())));
  ASSERT_TRUE(dns.wait_for_stderr("A gw.boat.test 127.0.0.1", 60s));

  EXPECT_EQ(call("GET", flood_report).status, 200);
  // The valves never report closed: the closes go on, past the moment the name's lookup went
  // silent (the hub looks a name up again once a minute), at the address that answered.
  ASSERT_TRUE(dns.wait_for_stderr("A gw.boat.test -", 180s)) << dns.stderr_text();
  const std::size_t at_silence = gateway.closes().size();
  ASSERT_TRUE(eventually([&] { return gateway.closes().size() >= at_silence + 4; }, 180s)) << hub_->stderr_text();
  // What the page is told of each close: sent again at least every 15 s.
  const json view = state_view();
  ASSERT_EQ(view["closes"].size(), 2u);
  for (const auto& close : view["closes"]) {
    EXPECT_EQ(close["state"], "retrying") << close.dump();
    EXPECT_LE(close["nextTryMs"].get<std::int64_t>() - close["lastMs"].get<std::int64_t>(), 15'000) << close.dump();
  }
  EXPECT_TRUE(hub_->stderr_text().find("could not look up") == std::string::npos) << hub_->stderr_text();
}

}  // namespace
}  // namespace alarm_process_test
