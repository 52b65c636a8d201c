// The sensor side of the real ovik-hub in the test's own network namespace: the Shelly webhook
// with its flood shut-off at a fake LinkTap gateway, the forward to the cloud's sensor-event call
// (a plain HTTP peer on the test build's cloud address, or nothing there when the cloud is down),
// and the wiring of a fake Shelly sensor through POST /api/hub/sensors.

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "hub/core/peer_log_limit.hpp"
#include "testing/fake_linktap_gateway.hpp"
#include "testing/fake_shelly.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::FakeLinkTapGateway;
using testing_support::FakeShelly;
using Texts = std::vector<std::string>;

constexpr std::uint16_t cloud_port = 18471;

struct Reply {
  int status = 0;
  std::string body;
};

// One call from `from` (an address of 127.0.0.0/8; the default when empty).
Reply call_from(std::string_view from, std::string_view method, std::string_view target, std::string_view key = {},
                std::string_view body = {}) {
  std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1\r\n", method, target);
  if (!key.empty()) request += fmt::format("x-ovik-key: {}\r\n", key);
  request += fmt::format("Connection: close\r\nContent-Length: {}\r\n\r\n{}", body.size(), body);
  const auto raw = testing_support::loopback_http_exchange(testing_support::hub_port, request, from);
  Reply reply;
  if (!raw || raw->size() < 12) return reply;
  reply.status = std::stoi(raw->substr(9, 3));
  if (const auto end = raw->find("\r\n\r\n"); end != std::string::npos) reply.body = raw->substr(end + 4);
  return reply;
}

Reply call(std::string_view method, std::string_view target, std::string_view key = {}, std::string_view body = {}) {
  return call_from({}, method, target, key, body);
}

bool eventually(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s) {
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return done();
}

std::string close_request(std::string_view host, std::string_view dev) {
  const std::string body = fmt::format(R"({{"cmd":7,"dev_id":"{}","gw_id":"G1"}})", dev);
  return fmt::format(
      "POST /api.shtml HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      host, body.size(), body);
}

// The cloud's sensor-event call: answers the statuses the test scripts (200 after them).
class Cloud {
 public:
  Cloud() : peer_("127.0.0.1", cloud_port) {
    peer_.set_responder([this](const std::string&) -> std::optional<std::string> {
      std::lock_guard lock(mutex_);
      int status = 200;
      if (!statuses_.empty()) {
        status = statuses_.front();
        statuses_.pop_front();
      }
      return FakeLinkTapGateway::http_reply("{}", status);
    });
  }
  void answer(std::vector<int> statuses) {
    std::lock_guard lock(mutex_);
    statuses_.assign(statuses.begin(), statuses.end());
  }
  // The request lines of the sensor events received.
  Texts events() const {
    Texts lines;
    for (const auto& request : peer_.requests()) {
      if (request.starts_with("POST /api/shelly?")) lines.push_back(request.substr(0, request.find("\r\n")));
    }
    return lines;
  }

 private:
  // The peer last: its server thread calls the responder until the peer is gone, so what the
  // responder uses must outlive it.
  std::mutex mutex_;
  std::deque<int> statuses_;
  FakeLinkTapGateway peer_;
};

class ShellyHub : public ::testing::Test {
 protected:
  void write_config(bool with_gateway, std::string secret = "s3cret") {
    json config = {{"hub_id", "hub_0123456789abcdef01234567"},
                   {"vid", "v1"},
                   {"shelly_secret", secret},
                   {"member_keys",
                    {{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}},
                     {{"key", "k-monitor"}, {"uid", "u4"}, {"role", "monitor"}}}}};
    if (with_gateway) config["linktap"] = {{"host", gateway_.host()}, {"gwId", "G1"}, {"devIds", {"A1", " B2 "}}};
    testing_support::write_file(testing_support::hub_json_path(state_.path()), config.dump());
  }

  void start(bool with_gateway) {
    write_config(with_gateway);
    hub_.emplace(testing_support::hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  void TearDown() override {
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  bool logged(std::string_view line, std::chrono::milliseconds timeout = 60s) {
    return hub_->wait_for_stderr(line, timeout);
  }

  // The close commands the gateway received (the LinkTap task may ask it other things).
  Texts closes() const {
    Texts out;
    for (const auto& request : gateway_.requests()) {
      if (request.find(R"("cmd":7)") != std::string::npos) out.push_back(request);
    }
    return out;
  }

  json stored_config() {
    return json::parse(testing_support::read_file(testing_support::hub_json_path(state_.path())));
  }

  FakeLinkTapGateway gateway_;
  testing_support::TempDir state_;
  std::optional<ChildProcess> hub_;
};

constexpr std::string_view ok = R"({"ok":true})";

TEST_F(ShellyHub, AReportWithoutTheRightSecretClosesNothingAndIsNotForwarded) {
  Cloud cloud;
  start(true);
  // Each case from a sender of its own: what one sender has refused after its first refusal of
  // a minute is counted, not written.
  struct Case {
    const char* from;
    const char* query;
    int status;
    const char* error;
    const char* line;
  } cases[] = {
      {"127.0.0.11", "event=water_leak&device=s1&k=wrong", 401, "missing or wrong webhook secret",
       "shelly: refused a 'water_leak' report from s1 - wrong or missing k"},
      {"127.0.0.12", "event=water_leak&device=s2", 401, "missing or wrong webhook secret",
       "shelly: refused a 'water_leak' report from s2 - wrong or missing k"},
      {"127.0.0.13", "", 401, "missing or wrong webhook secret",
       "shelly: refused a 'sensor alert' report from unknown"},
      {"127.0.0.14", "event=water_leak&device=s1&k=s3cret&vid=v2", 404, "that vessel is not this hub's", nullptr},
  };
  for (const auto& c : cases) {
    for (const char* method : {"GET", "POST"}) {
      const auto r = call_from(c.from, method, fmt::format("/api/hub/shelly?{}", c.query));
      EXPECT_EQ(r.status, c.status) << c.query;
      EXPECT_EQ(r.body, json({{"error", c.error}}).dump()) << c.query;
    }
    if (c.line) {
      EXPECT_TRUE(logged(c.line)) << c.line;
    }
  }
  // A hub without a secret refuses every report.
  write_config(true, "");
  const auto r = call_from("127.0.0.15", "GET", "/api/hub/shelly?event=water_leak&device=s1&k=");
  EXPECT_EQ(r.status, 401);
  EXPECT_EQ(r.body, R"({"error":"this hub has no webhook secret configured"})");
  EXPECT_TRUE(
      logged("shelly: REFUSED a 'water_leak' report from s1 - this hub holds no webhook secret. Set it in the "
             "app (hub settings) or the local flood close CANNOT run."));

  // An accepted report afterwards is the only one that reaches the cloud.
  write_config(true);
  EXPECT_EQ(call("POST", "/api/hub/shelly?event=button.push&device=s1&k=s3cret&vid=v1", {}, "ignored").body, ok);
  ASSERT_TRUE(eventually([&] { return cloud.events().size() == 1; }));
  EXPECT_EQ(cloud.events()[0], "POST /api/shelly?vid=v1&device=s1&event=button.push&k=s3cret HTTP/1.1");
  EXPECT_TRUE(closes().empty());
  EXPECT_EQ(hub_->stderr_text().find("FLOOD"), std::string::npos);
}

// Refused reports are what any peer on the LAN can send as fast as it likes, with text of its own:
// however many, from however many addresses, they take a few short lines a minute, so the log
// keeps the flood it holds, and the logs endpoint hands out none of their bulk. A peer's text is
// escaped as any outside text is.
TEST_F(ShellyHub, RefusedReportsNeitherWipeTheLogNorFillTheLogsEndpoint) {
  start(true);
  const auto log_file = state_.path() / "Saltwhistler/logs/hub.log";
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=water_leak&device=shellyflood-1&k=s3cret&vid=v1").body, ok);
  const std::string flood = "shelly: FLOOD - 'water_leak' from shellyflood-1 - closing every valve NOW";
  ASSERT_TRUE(logged(flood));

  // Bidirectional and C1 controls and a line separator in the event name, percent-encoded.
  EXPECT_EQ(call_from("127.0.0.20", "GET", "/api/hub/shelly?event=a%E2%80%AEb%C2%9Bc%E2%80%A8d&device=x&k=no").status,
            401);
  EXPECT_TRUE(logged("shelly: refused a 'a\\u202eb\\u009bc\\u2028d' report from x - wrong or missing k"));

  const auto started = std::chrono::steady_clock::now();
  const std::string bulk(7'500, 'w');  // event and device: 15 KB of a peer's text, within the head's limit
  constexpr int reports = 400;
  for (int i = 0; i < reports; ++i) {
    const std::string from = fmt::format("127.0.0.{}", 21 + i % 8);
    const auto r = call_from(from, "GET", fmt::format("/api/hub/shelly?event={}&device={}{}&k=wrong", bulk, i, bulk));
    ASSERT_EQ(r.status, 401) << i;
  }
  const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(std::chrono::steady_clock::now() - started);
  const std::string log = testing_support::read_file(log_file);
  EXPECT_FALSE(std::filesystem::exists(state_.path() / "Saltwhistler/logs/hub.log.1")) << "never rotated";
  EXPECT_NE(log.find(flood), std::string::npos);
  EXPECT_LT(log.size(), 64u * 1024) << log.size();
  // Four senders are followed, each with its first line of a minute and one count a minute after;
  // the others share one count a minute.
  std::size_t refusals = 0;
  for (auto at = log.find("shelly: refused a 'www"); at != std::string::npos;
       at = log.find("shelly: refused a 'www", at + 1)) {
    ++refusals;
  }
  EXPECT_LE(refusals, 4u * (1 + static_cast<std::size_t>(minutes.count()))) << log;
  EXPECT_GE(refusals, 1u);
  EXPECT_EQ(log.find(std::string(hub::peer_text_chars + 1, 'w')), std::string::npos) << "a peer's text is cut";

  const auto logs = call("GET", "/api/hub/logs", "k-owner");
  ASSERT_EQ(logs.status, 200);
  EXPECT_LT(logs.body.size(), 64u * 1024);
  EXPECT_NE(logs.body.find(flood), std::string::npos);
}

TEST_F(ShellyHub, ALeakClosesEveryValveWithTheCloudDown) {
  start(true);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=water_leak&device=shellyflood-1&k=s3cret&vid=v1").body, ok);
  ASSERT_TRUE(eventually([&] { return closes().size() == 2; }));
  EXPECT_EQ(closes(), (Texts{close_request(gateway_.host(), "A1"), close_request(gateway_.host(), "B2")}));
  EXPECT_TRUE(logged("shelly: FLOOD - 'water_leak' from shellyflood-1 - closing every valve NOW"));
  EXPECT_TRUE(logged("linktap: flood shutoff -> A1 command accepted"));
  EXPECT_TRUE(logged("linktap: flood shutoff -> B2 command accepted"));
  EXPECT_TRUE(logged("shelly: forward of 'water_leak' failed to send: "));
  EXPECT_TRUE(logged("- queued, will retry"));

  // Every alarm the sensors send is a flood; the closes in flight are not sent twice.
  for (const char* event : {"Flood", "smoke.alarm", "leak.detected"}) {
    EXPECT_EQ(call("GET", fmt::format("/api/hub/shelly?event={}&device=s2&k=s3cret", event)).body, ok);
    EXPECT_TRUE(logged(fmt::format("shelly: FLOOD - '{}' from s2 - closing every valve NOW", event))) << event;
  }
  EXPECT_TRUE(logged("linktap: B2 - a flood close is already in flight (attempt 1) - not sending a second cmd 7"));
  EXPECT_EQ(closes().size(), 2u);
  // Neither a leak's end nor a fault is a flood.
  // The route logs a flood before it answers.
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=leak_off&device=s3&k=s3cret").body, ok);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=leak.cable_fault&device=s3&k=s3cret").body, ok);
  EXPECT_EQ(hub_->stderr_text().find("from s3 - closing"), std::string::npos);
}

TEST_F(ShellyHub, WithoutAGatewayTheFloodIsRefusedAndStillForwarded) {
  Cloud cloud;
  start(false);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=water_leak&device=shellyflood-1&k=s3cret&temp=21.5&key=x").body, ok);
  EXPECT_TRUE(logged("linktap: FLOOD SHUTOFF requested but this hub has no gateway/valves configured"));
  ASSERT_TRUE(eventually([&] { return cloud.events().size() == 1; }));
  // The flood is the hub's all the same: its id goes along.
  const std::string prefix = "POST /api/shelly?vid=v1&device=shellyflood-1&event=water_leak&temp=21.5&alarmId=fl_";
  EXPECT_TRUE(cloud.events()[0].starts_with(prefix)) << cloud.events()[0];
  EXPECT_EQ(cloud.events()[0].size(), prefix.size() + 16 + std::string_view("&k=s3cret HTTP/1.1").size());
  EXPECT_TRUE(cloud.events()[0].ends_with("&k=s3cret HTTP/1.1")) << cloud.events()[0];
}

TEST_F(ShellyHub, MeasurementsAreForwardedWhileAWatchIsLiveAndFilteredOtherwise) {
  Cloud cloud;
  start(false);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=temperature.measurement&device=t1&k=s3cret&tC=20.0").body, ok);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=button.push&device=t1&k=s3cret").body, ok);
  ASSERT_TRUE(eventually([&] { return cloud.events().size() == 1; }));
  EXPECT_FALSE(eventually([&] { return cloud.events().size() > 1; }, 500ms));
  EXPECT_EQ(cloud.events()[0], "POST /api/shelly?vid=v1&device=t1&event=button.push&k=s3cret HTTP/1.1");

  EXPECT_EQ(call("POST", "/api/hub/watch", "k-monitor", R"({"leaseSec":60})").status, 200);
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=temperature.measurement&device=t1&k=s3cret&tC=20.0").body, ok);
  ASSERT_TRUE(eventually([&] { return cloud.events().size() == 2; }));
  EXPECT_EQ(cloud.events()[1],
            "POST /api/shelly?vid=v1&device=t1&event=temperature.measurement&tC=20.0&k=s3cret HTTP/1.1");
}

TEST_F(ShellyHub, ACloudThatRefusesOrRecoversIsTold) {
  Cloud cloud;
  start(false);
  cloud.answer({503});
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=water_leak&device=s1&k=s3cret").body, ok);
  EXPECT_TRUE(logged("shelly: forward of 'water_leak' cloud answered HTTP 503 - queued, will retry"));
  // The next report's drain takes the waiting one first.
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=button.push&device=s1&k=s3cret").body, ok);
  EXPECT_TRUE(logged("shelly: forwarded 'water_leak' from s1 after 2 attempt(s), 0 s late"));
  ASSERT_TRUE(eventually([&] { return cloud.events().size() == 3; }));
  EXPECT_TRUE(cloud.events()[1].starts_with("POST /api/shelly?vid=v1&device=s1&event=water_leak&"));
  cloud.answer({404});
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=button.push&device=s9&k=s3cret").body, ok);
  EXPECT_TRUE(logged("shelly: forward of 'button.push' REFUSED by the cloud: HTTP 404 (device s9) - dropped"));
}

std::string wire_body(std::string_view id, const std::vector<std::string>& hosts, std::string_view password,
                      json hooks) {
  return json{{"action", "wire"}, {"id", id}, {"hosts", hosts}, {"hooks", std::move(hooks)}, {"password", password}}
      .dump();
}

const json flood_hooks = json::parse(R"([
  {"event":"flood.alarm","urls":["http://__HUB__:8722/api/hub/shelly?vid=v1&device=shellyflood-a1b2c3d4e5f6&k=s3cret"]},
  {"event":"flood.alarm_off","urls":["http://__HUB__:8722/api/hub/shelly?vid=v1&device=shellyflood-a1b2c3d4e5f6&k=s3cret"]}
])");

TEST_F(ShellyHub, ADigestProtectedSensorIsWiredAndShownWired) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret-pw"));
  start(false);
  const std::string body = wire_body(" ShellyFlood-A1B2C3D4E5F6 ", {sensor.host()}, "s3cret-pw", flood_hooks);
  EXPECT_EQ(call("POST", "/api/hub/sensors", "k-monitor", body).body,
            R"({"error":"wiring a sensor needs a co-owner or the owner"})");
  const auto r = call("POST", "/api/hub/sensors", "k-owner", body);
  ASSERT_EQ(r.status, 200) << r.body;
  const json accepted = json::parse(r.body);
  EXPECT_EQ(accepted["id"], "shellyflood-a1b2c3d4e5f6");
  EXPECT_EQ(accepted["state"], "pending");
  EXPECT_EQ(accepted["attempts"], 0);
  EXPECT_FALSE(accepted.contains("host"));
  EXPECT_TRUE(logged(
      fmt::format("sensors: shellyflood-a1b2c3d4e5f6 - wiring job accepted (2 hook(s), hosts [\"{}\"], ble off true)",
                  sensor.host())));
  EXPECT_TRUE(logged(fmt::format(
      "sensors: shellyflood-a1b2c3d4e5f6 - wired at {} (2 destination(s) verified, Bluetooth off)", sensor.host())));
  EXPECT_EQ(sensor.methods(), (Texts{"Shelly.GetDeviceInfo", "Webhook.List", "Webhook.Create", "Webhook.Create",
                                     "Webhook.List", "Webhook.List", "BLE.SetConfig"}));
  // Every call but the device check (never protected) was answered with the digest: a 401 first,
  // with the challenge in its header as the sensors send it, then the call itself.
  for (const auto& received : sensor.received()) {
    const bool open = received.request["method"] == "Shelly.GetDeviceInfo";
    EXPECT_EQ(received.http_status, received.request.contains("auth") || open ? 200 : 401) << received.request.dump();
  }
  const std::string url = sensor.hooks()[0]["urls"][0];
  EXPECT_TRUE(url.starts_with("http://10.77.0.")) << url;

  ASSERT_TRUE(eventually([&] {
    return json::parse(call("GET", "/api/hub/sensors", "k-monitor").body)["sensors"][0]["state"] == "wired";
  }));
  const json view = json::parse(call("GET", "/api/hub/sensors", "k-monitor").body)["sensors"][0];
  EXPECT_EQ(view["host"], sensor.host());
  EXPECT_EQ(view["bleDisabled"], true);
  ASSERT_EQ(view["confirmed"].size(), 2u);
  EXPECT_TRUE(view["confirmed"][0].get<std::string>().ends_with("&k=[redacted]")) << view.dump();
  const json status = json::parse(call("GET", "/api/hub/status", "k-owner").body);
  EXPECT_EQ(status["sensors"][0], view);
  EXPECT_TRUE(eventually([&] { return stored_config()["sensor_jobs"] == json::array(); }));
  EXPECT_EQ(call("GET", "/api/hub/sensors", "k-owner").body.find("s3cret"), std::string::npos);
}

TEST_F(ShellyHub, ALockedSensorAsksForItsPasswordUntilAWireGivesIt) {
  FakeShelly sensor(FakeShelly::Options().with_password("s3cret-pw"));
  start(false);
  ASSERT_EQ(call("POST", "/api/hub/sensors", "k-owner",
                 wire_body("shellyflood-a1b2c3d4e5f6", {sensor.host()}, "not-it", flood_hooks))
                .status,
            200);
  json asking;
  ASSERT_TRUE(eventually([&] {
    asking = json::parse(call("GET", "/api/hub/sensors", "k-monitor").body)["sensors"][0];
    return asking["state"] == "password";
  }));
  EXPECT_EQ(asking["lastError"], "the sensor refused the password — wire it again with its password");
  EXPECT_EQ(asking["host"], sensor.host());
  EXPECT_EQ(stored_config()["sensor_jobs"].size(), 1u);
  EXPECT_TRUE(sensor.hooks().empty());

  ASSERT_EQ(call("POST", "/api/hub/sensors", "k-owner",
                 wire_body("shellyflood-a1b2c3d4e5f6", {sensor.host()}, "s3cret-pw", flood_hooks))
                .status,
            200);
  ASSERT_TRUE(eventually([&] {
    return json::parse(call("GET", "/api/hub/sensors", "k-monitor").body)["sensors"][0]["state"] == "wired";
  }));
  EXPECT_EQ(sensor.hooks().size(), 2u);
  EXPECT_TRUE(eventually([&] { return stored_config()["sensor_jobs"] == json::array(); }));
}

TEST_F(ShellyHub, ASensorThatIsAnotherDeviceOrDropsADestinationIsTold) {
  FakeShelly impostor(FakeShelly::Options().with_identity("shellyflood-000000000000", "000000000000"));
  FakeShelly small(FakeShelly::Options().with_caps(1, 1));
  start(false);
  const json two_urls = json::parse(R"([{"event":"flood.alarm","urls":["http://h/a","http://h/b"]}])");
  ASSERT_EQ(call("POST", "/api/hub/sensors", "k-owner",
                 wire_body("shellyflood-a1b2c3d4e5f6", {impostor.host()}, "", two_urls))
                .status,
            200);
  EXPECT_TRUE(
      logged(fmt::format("sensors: shellyflood-a1b2c3d4e5f6 - {} answered as a different device", impostor.host())));
  ASSERT_TRUE(eventually([&] {
    const json view = json::parse(call("GET", "/api/hub/sensors", "k-owner").body)["sensors"][0];
    return view["attempts"].get<int>() >= 1;
  }));
  const json pending = json::parse(call("GET", "/api/hub/sensors", "k-owner").body)["sensors"][0];
  EXPECT_EQ(pending["state"], "pending");
  EXPECT_EQ(pending["lastError"], impostor.host() + " answered as a different device");

  // Wiring the same id again replaces the job: now at a sensor that keeps one hook with one URL.
  ASSERT_EQ(
      call("POST", "/api/hub/sensors", "k-owner", wire_body("shellyflood-a1b2c3d4e5f6", {small.host()}, "", two_urls))
          .status,
      200);
  EXPECT_TRUE(
      logged(fmt::format("sensors: shellyflood-a1b2c3d4e5f6 - failed at {} (1 destination(s) verified) - the "
                         "sensor's hook slots are full: it kept 1 of 2 destinations (No free slots for hooks)",
                         small.host())));
  json failed;
  ASSERT_TRUE(eventually([&] {
    failed = json::parse(call("GET", "/api/hub/sensors", "k-owner").body)["sensors"];
    return failed.size() == 1 && failed[0]["state"] == "failed";
  }));
  EXPECT_EQ(failed[0]["state"], "failed");
  EXPECT_EQ(failed[0]["confirmed"], json::array({"http://h/a"}));
  // Forget takes it away, whatever its letter case.
  EXPECT_EQ(call("POST", "/api/hub/sensors", "k-owner", R"({"action":"FORGET","id":"ShellyFlood-A1B2C3D4E5F6"})").body,
            ok);
  EXPECT_EQ(call("GET", "/api/hub/sensors", "k-owner").body, R"({"sensors":[]})");
}

TEST_F(ShellyHub, APendingSensorThatReportsIsWiredAtItsAddressAtOnce) {
  start(false);
  // An address where nothing answers (a name would wait on the namespace's missing resolver).
  ASSERT_EQ(call("POST", "/api/hub/sensors", "k-owner",
                 R"({"action":"wire","id":"shellyflood-ab12","hosts":["10.77.0.9"],)"
                 R"("hooks":[{"event":"flood.alarm","urls":["http://h/a"]}]})")
                .status,
            200);
  EXPECT_EQ(stored_config()["sensor_jobs"][0]["hosts"], json::array({"10.77.0.9"}));
  EXPECT_EQ(call("GET", "/api/hub/shelly?event=button.push&device=%20ShellyFlood-AB12%20&k=s3cret").body, ok);
  EXPECT_TRUE(logged("sensors: shellyflood-ab12 reported from 127.0.0.1 - wiring it now while it is awake"));
  EXPECT_EQ(stored_config()["sensor_jobs"][0]["hosts"], json::array({"127.0.0.1", "10.77.0.9"}));
}

}  // namespace
