// The valve routes of the real ovik-hub in the test's own network namespace, with a fake LinkTap
// gateway on loopback that records the exact bytes the hub sends it (and the supervision's own
// polls beside them).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "testing/fake_linktap_gateway.hpp"
#include "testing/hub_process.hpp"
#include "testing/loopback_http.hpp"
#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace valve_process_test {
namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::FakeLinkTapGateway;

struct Reply {
  int status = 0;
  std::string body;
};

Reply call(std::string_view method, std::string_view target, std::string_view key, std::string_view body = {}) {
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

std::string gateway_request(std::string_view host, std::string_view body) {
  return fmt::format(
      "POST /api.shtml HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nContent-Type: application/json\r\n"
      "Content-Length: {}\r\n\r\n{}",
      host, body.size(), body);
}

class ValveRoutes : public ::testing::Test {
 protected:
  // hub.json is read afresh by every request, so a test may rewrite it while the hub runs.
  void write_config(std::optional<std::string> linktap_host) {
    nlohmann::json config = {{"hub_id", "hub_0123456789abcdef01234567"},
                             {"member_keys",
                              {{{"key", "k-owner"}, {"uid", "u1"}, {"role", "owner"}},
                               {{"key", "k-control"}, {"uid", "u3"}, {"role", "control"}},
                               {{"key", "k-monitor"}, {"uid", "u4"}, {"role", "monitor"}},
                               {{"key", "k-guest"}, {"uid", "u5"}, {"role", "guest"}}}}};
    if (linktap_host) config["linktap"] = {{"host", *linktap_host}, {"gwId", "G1"}, {"devIds", {"A1", " B2 "}}};
    testing_support::write_file(testing_support::hub_json_path(state_.path()), config.dump());
  }

  void start(std::optional<std::string> linktap_host) {
    write_config(std::move(linktap_host));
    hub_.emplace(testing_support::hub_binary(), testing_support::hub_options(state_.path()));
    ASSERT_TRUE(testing_support::hub_ready(*hub_));
  }

  // The supervision's first sweep asks the gateway's unit and each valve's status; the number of
  // requests it made.
  std::size_t wait_for_first_sweep() {
    EXPECT_TRUE(hub_->wait_for_stderr("linktap: watching 2 valve(s)", 60s)) << hub_->stderr_text();
    EXPECT_TRUE(gateway_.wait_for_requests(3, 60s));
    return 3;
  }

  void TearDown() override {
    if (hub_) {
      hub_->signal(SIGINT);
      EXPECT_EQ(hub_->wait_exit(60s), 0) << hub_->stderr_text();
    }
  }

  FakeLinkTapGateway gateway_;
  testing_support::TempDir state_;
  std::optional<ChildProcess> hub_;
};

constexpr std::string_view valve = "/api/hub/linktap/valve";

TEST_F(ValveRoutes, RefusalsComeInOrderAndSendNothing) {
  start(std::nullopt);
  // The supervision's first sweep finds no gateway before hub.json names one below: it starts
  // beside the first answers, and a sweep that saw the gateway would poll it.
  ASSERT_TRUE(hub_->wait_for_stderr("linktap discovery: no gateway answered on any attached LAN", 60s))
      << hub_->stderr_text();
  EXPECT_EQ(call("POST", valve, "k-monitor", R"({"devId":"A1","action":"close"})").body,
            R"({"error":"controlling a valve needs control access or above"})");
  auto r = call("POST", valve, "k-control", R"({"devId":"A1"})");
  EXPECT_EQ(r.status, 422);
  EXPECT_TRUE(r.body.starts_with(R"({"error":"invalid JSON body: )")) << r.body;
  r = call("POST", valve, "k-control", R"({"devId":"A1","action":"close"})");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, R"({"error":"no LinkTap gateway is configured on this hub"})");

  write_config(gateway_.host());
  struct Case {
    const char* body;
    int status;
    const char* error;
  } cases[] = {
      {R"({"devId":" \t ","action":"close"})", 422, "devId is required"},
      {R"({"devId":"C3","action":"close"})", 404, "that valve is not configured on this hub"},
      {R"({"devId":"A1","action":"Open","durationSecs":60})", 422, "unknown action 'Open' — expected open or close"},
      {R"({"devId":"A1","action":" close"})", 422, "unknown action ' close' — expected open or close"},
      {R"({"devId":"A1","action":"open"})", 422, "durationSecs is required to open a valve"},
      {R"({"devId":"A1","action":"open","durationSecs":0})", 422, "durationSecs is required to open a valve"},
      {R"({"devId":"A1","action":"open","durationSecs":60,"mode":"washdown","volumeCapL":10})", 422,
       "a washdown is time-limited only — do not send volumeCapL with mode=washdown"},
  };
  for (const auto& c : cases) {
    r = call("POST", valve, "k-owner", c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(r.body, nlohmann::json({{"error", c.error}}).dump()) << c.body;
  }
  // A host text that could rewrite the request is refused before a byte is sent.
  for (const std::string& host :
       {gateway_.host() + "\r\nX-Injected: 1", "user@" + gateway_.host(), std::string("gw/x")}) {
    write_config(host);
    r = call("POST", valve, "k-owner", R"({"devId":"A1","action":"close"})");
    EXPECT_EQ(r.status, 422) << host;
    EXPECT_TRUE(r.body.find("must be a host name or IPv4 address") != std::string::npos) << r.body;
  }
  EXPECT_TRUE(gateway_.requests().empty());
}

TEST_F(ValveRoutes, CommandsReachTheGatewayAsExactBytes) {
  start(gateway_.host());
  const std::size_t first = wait_for_first_sweep();
  // What the valve commands sent, without the supervision's status polls.
  auto commands = [&] {
    std::vector<std::string> sent;
    const auto requests = gateway_.requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
      if (requests[i].find(R"("cmd":3,)") == std::string::npos) sent.push_back(requests[i]);
    }
    return sent;
  };
  auto bodies = [&] {
    std::vector<std::string> sent;
    for (const auto& request : commands()) sent.push_back(request.substr(request.find("\r\n\r\n") + 4));
    return sent;
  };
  auto r = call("POST", valve, "k-control", R"({"devId":" A1 ","action":"close"})");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"ok":true})");
  ASSERT_EQ(commands().size(), 1u);
  EXPECT_EQ(commands()[0], gateway_request(gateway_.host(), R"({"cmd":7,"dev_id":"A1","gw_id":"G1"})"));
  EXPECT_TRUE(hub_->wait_for_stderr("linktap: close A1 ok", 60s)) << hub_->stderr_text();

  // The valve has not reported closed yet: a second close sends nothing.
  r = call("POST", valve, "k-control", R"({"devId":"A1","action":"close"})");
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_TRUE(hub_->wait_for_stderr("linktap: close A1 - a close is already in flight; not issuing another", 5s));
  EXPECT_NE(hub_->stderr_text().find(
                "linktap: A1 - a manual close is already in flight (attempt 1) - not sending a second cmd 7"),
            std::string::npos);
  EXPECT_EQ(commands().size(), 1u);

  // An open with a cap asks the unit first; this gateway counts gallons.
  r = call("POST", valve, "k-control", R"({"devId":"B2","action":"open","durationSecs":60,"volumeCapL":50})");
  EXPECT_EQ(r.body, R"({"ok":true})");
  ASSERT_EQ(bodies().size(), 3u);
  EXPECT_EQ(bodies()[1], R"({"cmd":16,"gw_id":"G1"})");
  EXPECT_EQ(bodies()[2], R"({"cmd":6,"dev_id":"B2","duration":60,"gw_id":"G1","volume_limit":13.21})");
  gateway_.set_responder([](const std::string& body) {
    if (body.find("\"cmd\":16") != std::string::npos) {
      return FakeLinkTapGateway::http_reply(R"(<html><body>{"ret":0,"vol_unit":"L"}</body></html>)");
    }
    return FakeLinkTapGateway::http_reply(R"({"ret":0})");
  });
  r = call("POST", valve, "k-owner", R"({"devId":"B2","action":"open","durationSecs":60,"volumeCapL":50})");
  EXPECT_EQ(r.body, R"({"ok":true})");
  EXPECT_EQ(bodies().back(), R"({"cmd":6,"dev_id":"B2","duration":60,"gw_id":"G1","volume_limit":50.0})");

  // A refusal by the gateway is the gateway's own text.
  gateway_.set_responder([](const std::string&) { return FakeLinkTapGateway::http_reply(R"({"ret":5})"); });
  r = call("POST", valve, "k-owner", R"({"devId":"B2","action":"open","durationSecs":60})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, R"({"error":"the gateway did not accept that command: End device ID not found"})");
  EXPECT_TRUE(hub_->wait_for_stderr("linktap: open B2 failed: End device ID not found", 60s));
}

TEST_F(ValveRoutes, AGatewayThatNeverAnswersIsAFailureAfterFifteenSeconds) {
  start(gateway_.host());
  wait_for_first_sweep();
  gateway_.set_responder([](const std::string&) { return std::nullopt; });
  const auto r = call("POST", valve, "k-owner", R"({"devId":"A1","action":"close"})");
  EXPECT_EQ(r.status, 502);
  EXPECT_EQ(r.body, fmt::format(R"({{"error":"the gateway did not accept that command: no reply from {} within 15s"}})",
                                gateway_.host()));
}

TEST_F(ValveRoutes, TheValveStateIsALongPollForAnyMember) {
  start(std::nullopt);
  EXPECT_EQ(call("GET", "/api/hub/linktap/state", "").body, R"({"error":"a member key is required"})");
  EXPECT_EQ(call("GET", "/api/hub/linktap/state", "k-nobody").status, 401);
  for (const char* key : {"k-monitor", "k-guest"}) {
    const auto r = call("GET", "/api/hub/linktap/state", key);
    EXPECT_EQ(r.status, 200) << key;
    EXPECT_EQ(r.body, R"({"closes":[],"floods":[],"rev":0,"valves":[]})") << key;
  }
  // Without a wait, or with a revision the caller does not have, it answers at once.
  EXPECT_EQ(call("GET", "/api/hub/linktap/state?since=0", "k-monitor").body,
            R"({"closes":[],"floods":[],"rev":0,"valves":[]})");
  EXPECT_EQ(call("GET", "/api/hub/linktap/state?since=7&wait=30", "k-monitor").body,
            R"({"closes":[],"floods":[],"rev":0,"valves":[]})");
  // With the current revision and a wait, it holds the request until the wait ends.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(call("GET", "/api/hub/linktap/state?since=%2B0&wait=1", "k-monitor").body,
            R"({"closes":[],"floods":[],"rev":0,"valves":[]})");
  EXPECT_GE(std::chrono::steady_clock::now() - before, 900ms);
}

}  // namespace
}  // namespace valve_process_test
