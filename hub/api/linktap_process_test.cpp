// The LinkTap supervision, gateway discovery and the gateway's push in the real ovik-hub, run in
// the test's own network namespace (the hub at 10.77.0.1, its LAN 10.77.0.0/24 on loopback) with
// fake gateways that record what the hub sends them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/fake_linktap_gateway.hpp"
#include "testing/hub_process.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace linktap_process_test {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testing_support::ChildProcess;
using testing_support::FakeLinkTapGateway;

// A call that got no usable answer leaves `status` at 0, so a failed connection shows up in a test
// as a wrong status or body.
struct Reply {
  int status = 0;
  std::string head;
  std::string body;
};

// One request from `source` to the hub's port 8722 at the same address family's hub address.
Reply call(std::string_view source, std::string_view method, std::string_view target, std::string_view body = {},
           std::string_view key = "k-owner") {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  ::inet_pton(AF_INET, std::string(source).c_str(), &from.sin_addr);
  // A loopback source talks to the hub's loopback address and every other source to 10.77.0.1. The
  // port is the same for both.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(testing_support::hub_port);
  ::inet_pton(AF_INET, source == "127.0.0.1" ? "127.0.0.1" : "10.77.0.1", &to.sin_addr);
  // Binding before connecting fixes the address the hub sees as its peer, which is what the push
  // test varies. The source port stays 0, so the kernel picks a free one.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return reply;
  }
  std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: 10.77.0.1:8722\r\n", method, target);
  // An empty key leaves the header out altogether, as in the pushes, which carry no member key.
  if (!key.empty()) request += fmt::format("x-ovik-key: {}\r\n", key);
  // "Connection: close" asks the hub to end the connection after its answer. The read loop below
  // stops only at end of stream or on an error, so it relies on that.
  request += fmt::format("Connection: close\r\nContent-Length: {}\r\n\r\n", body.size());
  request += body;
  // One send may take only part of a large body, so the loop goes on from what was taken.
  // MSG_NOSIGNAL turns a connection closed by the hub into an error return instead of a SIGPIPE
  // that would end the test program. After such an error the answer is still read, because a
  // refusal may arrive before the whole body was sent.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string raw;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) raw.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  // The status line starts with "HTTP/1.1 " (9 characters) and three digits, so 12 bytes are the
  // least that hold a status. For "HTTP/1.1 413 ..." the digits at 9 to 11 give 413.
  if (raw.size() < 12) return reply;
  reply.status = std::stoi(raw.substr(9, 3));
  const auto end = raw.find("\r\n\r\n");
  // Without a blank line `end` is npos, so the head takes the whole text and the body stays empty.
  reply.head = raw.substr(0, end);
  if (end != std::string::npos) reply.body = raw.substr(end + 4);
  return reply;
}

// The valves of GET /api/hub/linktap/state by id, each with its members.
std::map<std::string, Json> valve_state(std::string_view source = "127.0.0.1") {
  std::map<std::string, Json> valves;
  const auto reply = call(source, "GET", "/api/hub/linktap/state", {}, "k-monitor");
  // Parsing without exceptions gives a discarded value for bad text. That is no object, so a
  // failed call or a broken body ends as an empty map and callers can simply try again.
  const auto json = Json::parse(reply.body, nullptr, false);
  if (!json.is_object() || !json.contains("valves")) return valves;
  for (const auto& valve : json["valves"]) valves[valve.value("devId", "")] = valve;
  return valves;
}

// A gateway whose valves water while their flag says so, with 13.3 gallons run and half a gallon a
// minute flowing; every other command is taken.
FakeLinkTapGateway::Responder gateway_with(std::shared_ptr<std::atomic<bool>> a1,
                                           std::shared_ptr<std::atomic<bool>> b2) {
  // The flags are captured as shared pointers, so they live as long as the responder. They are
  // atomic because a test changes them while the gateway may be answering.
  return [a1, b2](const std::string& body) -> std::optional<std::string> {
    const auto command = Json::parse(body, nullptr, false);
    const int cmd = command.value("cmd", 0);
    if (cmd == 16) return FakeLinkTapGateway::http_reply(R"({"gw_id":"G1","ret":0,"vol_unit":"Gal"})");
    // A close (cmd 7) and an open end here too: they are taken with ret 0 but leave the flags
    // alone. A valve therefore keeps reporting its old state until the test changes its flag.
    if (cmd != 3) return FakeLinkTapGateway::http_reply(R"({"ret":0})");
    const std::string id = command.value("dev_id", "");
    const bool watering = (id == "A1" ? a1 : b2)->load();
    Json status = {{"dev_id", id}, {"is_watering", watering}};
    // A valve that is not watering reports neither volume nor speed.
    if (watering) {
      status["volume"] = 13.3;
      status["speed"] = 0.5;
    }
    return FakeLinkTapGateway::http_reply(Json{{"ret", 0}, {"dev_stat", Json::array({status})}}.dump());
  };
}

// Bodies are compared as whole texts, so a command counts only when its member order and spacing
// match as well.
std::size_t count_bodies(const FakeLinkTapGateway& gateway, std::string_view body) {
  std::size_t n = 0;
  for (const auto& b : gateway.bodies()) n += b == body ? 1 : 0;
  return n;
}

class LinkTapProcess : public ::testing::Test {
 protected:
  // The configuration is written before the process starts. With no host the "linktap" section is
  // left out, which is the case the discovery test needs. The second id is written as " B2 " on
  // purpose: the polls and log lines are expected to name it "B2".
  void start(std::optional<std::string> linktap_host) {
    Json config = {{"hub_id", "hub_0123456789abcdef01234567"},
                   {"member_keys",
                    {{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}},
                     {{"key", "k-monitor"}, {"uid", "u4"}, {"role", "monitor"}}}}};
    if (linktap_host) config["linktap"] = {{"host", *linktap_host}, {"gwId", "G1"}, {"devIds", {"A1", " B2 "}}};
    testing_support::write_file(config_path(), config.dump());
    hub_.emplace(testing_support::hub_binary(), options());
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  testing_support::ProcessOptions options() const { return testing_support::hub_options(state_.path()); }
  std::filesystem::path config_path() const { return testing_support::hub_json_path(state_.path()); }

  // Stopping is part of each test: the hub must exit with 0 within 60 seconds of SIGINT. `hub_` is
  // empty when a test ended before it started the process.
  void TearDown() override {
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  // Members are destroyed in reverse order, so the process object goes before the directory the
  // hub works in.
  testing_support::TempDir state_;
  std::optional<ChildProcess> hub_;
};

TEST_F(LinkTapProcess, ValvesAreWatchedAndACloseIsResentUntilTheValveReportsClosed) {
  FakeLinkTapGateway gateway;
  auto a1 = std::make_shared<std::atomic<bool>>(true);
  gateway.set_responder(gateway_with(a1, std::make_shared<std::atomic<bool>>(false)));
  start(gateway.host());
  ASSERT_TRUE(hub_->wait_for_stderr(fmt::format("linktap: watching 2 valve(s) via {} (unit Gal)", gateway.host()), 60s))
      << hub_->stderr_text();
  // The polls of the two valves are the second and third requests, in the order of the configured
  // ids.
  ASSERT_TRUE(gateway.wait_for_requests(3, 10s));
  EXPECT_EQ(gateway.bodies()[1], R"({"cmd":3,"dev_id":"A1","gw_id":"G1"})");
  EXPECT_EQ(gateway.bodies()[2], R"({"cmd":3,"dev_id":"B2","gw_id":"G1"})");
  const auto valves = valve_state();
  ASSERT_TRUE(valves.contains("A1")) << hub_->stderr_text();
  EXPECT_EQ(valves.at("A1").value("watering", ""), "1");
  // The gateway reports gallons and the hub shows litres: 13.3 gal x 3.7854 is 50.346, shown as
  // the text "50.35".
  EXPECT_EQ(valves.at("A1").value("vol_l", ""), "50.35");

  // The gateway takes the close, but the valve keeps watering: the close goes out again.
  const auto closed = call("127.0.0.1", "POST", "/api/hub/linktap/valve", R"({"devId":"A1","action":"close"})");
  EXPECT_EQ(closed.body, R"({"ok":true})");
  EXPECT_TRUE(hub_->wait_for_stderr("linktap: A1 - close not confirmed after", 60s)) << hub_->stderr_text();
  EXPECT_TRUE(hub_->wait_for_stderr("re-issuing cmd 7 (attempt 2) - gateway took it", 60s)) << hub_->stderr_text();
  // The flag changes only after the second attempt was logged, so the confirmation has to count
  // exactly two.
  a1->store(false);
  EXPECT_TRUE(
      hub_->wait_for_stderr("linktap: A1 - the valve reports CLOSED (manual close confirmed after 2 attempt(s))", 60s))
      << hub_->stderr_text();
  EXPECT_EQ(count_bodies(gateway, R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"), 2u);
}

TEST_F(LinkTapProcess, APushIsTakenOnlyFromTheGatewaysAddress) {
  FakeLinkTapGateway gateway("10.77.0.2");
  // Polls are refused, so only pushes can change what the hub shows.
  gateway.set_responder([](const std::string& body) {
    if (body.find(R"("cmd":16)") != std::string::npos) return FakeLinkTapGateway::http_reply(R"({"ret":0})");
    return FakeLinkTapGateway::http_reply(R"({"ret":5})");
  });
  start(gateway.host());
  ASSERT_TRUE(hub_->wait_for_stderr("linktap: watching 2 valve(s) via 10.77.0.2:", 60s)) << hub_->stderr_text();

  // The two bodies differ in valve, battery and shape: this one wraps its valve in "dev_stat", the
  // gateway's own below gives the members directly. A value that shows up can thus be traced to
  // its sender.
  const std::string foreign = R"({"dev_stat":[{"dev_id":"A1","is_watering":false,"battery":11}]})";
  const std::string own = R"({"dev_id":"B2","is_watering":false,"battery":77})";
  // Both sources are addresses of the hub's own machine, and neither is the configured gateway.
  // The answer must look just like the one the gateway gets.
  for (const char* source : {"10.77.0.1", "127.0.0.1"}) {
    const auto r = call(source, "POST", "/api/hub/linktap/push", foreign, "");
    EXPECT_EQ(r.status, 200) << source;
    EXPECT_EQ(r.body, "ok") << source;
    EXPECT_NE(r.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos) << r.head;
  }
  EXPECT_EQ(call("10.77.0.2", "POST", "/api/hub/linktap/push", own, "").body, "ok");
  std::map<std::string, Json> valves;
  // The answer does not wait for the push to be applied, so the state is read again for up to 100
  // x 50 ms. The foreign pushes went out earlier, which gives the check that A1 is missing its
  // meaning.
  for (int i = 0; i < 100 && !valves.contains("B2"); ++i) {
    std::this_thread::sleep_for(50ms);
    valves = valve_state();
  }
  ASSERT_TRUE(valves.contains("B2")) << hub_->stderr_text();
  EXPECT_EQ(valves.at("B2").value("battery", ""), "77");
  EXPECT_FALSE(valves.contains("A1"));

  // A push from the gateway's own address nested a million levels deep carries nothing, and the
  // hub goes on taking pushes.
  const std::string deep = R"({"dev_stat":[)" + std::string(1'000'000, '[') + std::string(1'000'000, ']') + "]}";
  // The body has 2,000,015 bytes, fewer than the 2,097,153 refused with 413 below, so here the
  // nesting is tested and not the size limit.
  EXPECT_EQ(call("10.77.0.2", "POST", "/api/hub/linktap/push", deep, "").body, "ok");
  EXPECT_EQ(
      call("10.77.0.2", "POST", "/api/hub/linktap/push", R"({"dev_id":"B2","is_watering":false,"battery":78})", "")
          .body,
      "ok");
  // Battery 78 instead of 77 shows that this later push was applied. The old map is kept when a
  // read lacks B2, so `at` does not throw.
  for (int i = 0; i < 100 && valves.at("B2").value("battery", "") != "78"; ++i) {
    std::this_thread::sleep_for(50ms);
    if (auto now = valve_state(); now.contains("B2")) valves = std::move(now);
  }
  EXPECT_EQ(valves.at("B2").value("battery", ""), "78") << hub_->stderr_text();

  // The body is bounded: a bigger one is refused before anything reads it.
  const auto big = call("10.77.0.2", "POST", "/api/hub/linktap/push", std::string(2'097'153, ' '), "");
  // The body is one byte more than 2 MiB (2,097,152).
  EXPECT_EQ(big.status, 413);
}

TEST_F(LinkTapProcess, TheOnlyGatewayOnTheLanIsFoundAndSaved) {
  FakeLinkTapGateway found("10.77.0.9", 80);
  // The bare cmd 16 is answered with ret 3 but names the gateway. Any other body gets the unit and
  // the valve list, so the hub has to ask a second time to learn of V1 and V2.
  found.set_responder([](const std::string& body) {
    if (body == R"({"cmd":16})") return FakeLinkTapGateway::http_reply(R"({"gw_id":"G9","ret":3})");
    return FakeLinkTapGateway::http_reply(R"({"end_dev":["V1","V2"],"gw_id":"G9","ret":0,"vol_unit":"L"})");
  });
  start(std::nullopt);
  for (const char* line : {
           "linktap discovery: scanning 10.77.0.0/24 for a gateway (read-only cmd 16); a gateway outside this /24 - "
           "or across a router - needs its address set manually",
           "linktap discovery: found gateway G9 at 10.77.0.9 with 2 valve(s)",
           "linktap discovery: adopted gateway G9 at 10.77.0.9 (2 valve(s)) - saved",
           "linktap: watching 2 valve(s) via 10.77.0.9 (unit Litre)",
       }) {
    EXPECT_TRUE(hub_->wait_for_stderr(line, 60s)) << line << "\n" << hub_->stderr_text();
  }
  // The file is read only after the loop has waited for the "saved" line, so the new section
  // should be there.
  const auto saved = Json::parse(testing_support::read_file(config_path()));
  EXPECT_EQ(saved["linktap"], (Json{{"devIds", {"V1", "V2"}}, {"gwId", "G9"}, {"host", "10.77.0.9"}}));
}

TEST_F(LinkTapProcess, AHubWithOnlyLoopbackSkipsTheScan) {
  testing_support::write_file(config_path(), R"({"hub_id":"hub_0123456789abcdef01234567"})");
  // A namespace of its own inside the test's: loopback only, no route anywhere.
  auto options = this->options();
  // A new network namespace starts with its loopback down, hence the `ip link` step. `$0` is the
  // argument after the script, the hub's path. `exec` replaces the shell, so the SIGINT sent in
  // TearDown reaches the hub itself.
  options.args = {"-n", "--", "/bin/sh", "-c", "ip link set lo up && exec \"$0\"", testing_support::hub_binary()};
  hub_.emplace("/usr/bin/unshare", options);
  EXPECT_TRUE(hub_->wait_for_stderr("linktap discovery: no usable LAN address; skipping scan", 20s))
      << hub_->stderr_text();
  EXPECT_EQ(hub_->stderr_text().find("linktap discovery: scanning"), std::string::npos);
}

TEST_F(LinkTapProcess, AHubStartedRunIsStoppedWhenItsReadingsReachTheCap) {
  FakeLinkTapGateway gateway;
  auto b2 = std::make_shared<std::atomic<bool>>(false);
  gateway.set_responder(gateway_with(std::make_shared<std::atomic<bool>>(false), b2));
  start(gateway.host());
  ASSERT_TRUE(hub_->wait_for_stderr("linktap: watching 2 valve(s)", 60s)) << hub_->stderr_text();
  ASSERT_TRUE(gateway.wait_for_requests(3, 10s));

  // 50 litres are 13.21 gallons; the gateway then reports 13.3 gallons run.
  const auto opened = call("127.0.0.1", "POST", "/api/hub/linktap/valve",
                           R"({"devId":"B2","action":"open","durationSecs":600,"volumeCapL":50})");
  EXPECT_EQ(opened.body, R"({"ok":true})");
  // The fake took the open without starting to water, so the test plays the valve. The first
  // watering reading is then already above the cap.
  b2->store(true);
  EXPECT_TRUE(hub_->wait_for_stderr("linktap: B2 - issuing stop (volume_cap)", 60s)) << hub_->stderr_text();
  // The log line may come before the gateway has recorded the command, so the count is read again
  // for up to 2.5 seconds.
  for (int i = 0; i < 50 && count_bodies(gateway, R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})") == 0; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(count_bodies(gateway, R"({"cmd":7,"dev_id":"B2","gw_id":"G1"})"), 1u);
}

}  // namespace
}  // namespace linktap_process_test
