#include "app/native/webhook_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "testing/io_thread.hpp"
#include "testing/netns_addresses.hpp"
#include "testing/recording_app_handle.hpp"
#include "testing/test_waits.hpp"

namespace app::native {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;

// One HTTP exchange with the receiver from `from`, the connection closed by the request; the
// whole answer as received, or empty when no connection could be made.
std::string http_exchange(const std::string& from, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(webhook_port);
  ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
  std::string reply;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

std::string request(const std::string& method, const std::string& target, const std::string& body = "") {
  return method + " " + target +
         " HTTP/1.1\r\nHost: 10.77.0.1:3030\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class WebhookListener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* a : {"192.168.1.20", "169.254.10.10", "172.31.0.9", "172.32.0.9", "100.64.0.5", "203.0.113.7"}) {
      ASSERT_TRUE(testing_support::add_loopback_address(a)) << a;
    }
  }

  void SetUp() override {
    boost::asio::co_spawn(io_.io, webhook_listener(page_), boost::asio::detached);
    ASSERT_TRUE(
        testing_support::eventually([] { return !http_exchange("127.0.0.1", request("GET", "/x")).empty(); }, 10s));
  }

  // The events since the last call.
  std::vector<testing_support::RecordingAppHandle::Event> take_events() {
    auto all = page_->events();
    std::vector<testing_support::RecordingAppHandle::Event> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  std::shared_ptr<testing_support::RecordingAppHandle> page_ = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io_;
  std::size_t seen_ = 0;
};

const std::string ok_answer_head = "HTTP/1.1 200 OK\r\n";

TEST_F(WebhookListener, AShellyFloodEventRaisesTheAlarmThenTheEventWithItsMembersInNameOrder) {
  const auto reply =
      http_exchange("192.168.1.20", request("GET", "/api/shelly?event=Flood.Alarm&vid=alpha&device=sensor-3"));
  EXPECT_TRUE(reply.starts_with(ok_answer_head)) << reply;
  EXPECT_NE(reply.find("Content-Type: text/plain; charset=utf-8\r\n"), std::string::npos) << reply;
  EXPECT_TRUE(reply.ends_with("\r\n\r\nOK")) << reply;
  ASSERT_TRUE(page_->wait_for_count(2, 10s));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "flood-alarm");
  EXPECT_TRUE(events[0].payload.is_null());
  EXPECT_EQ(events[1].name, "shelly-local-event");
  EXPECT_EQ(events[1].payload.dump(),
            R"({"device":"sensor-3","event":"Flood.Alarm","ip":"192.168.1.20","vid":"alpha"})");
}

TEST_F(WebhookListener, ShellyQueriesAreFormDecodedAndOnlyFloodWordsRaiseTheAlarm) {
  struct Case {
    std::string target;
    std::string method;
    bool alarm;
    json object;
  };
  const Case cases[] = {
      {"/api/shelly?event=WATER_LEAK",
       "GET",
       true,
       {{"device", ""}, {"event", "WATER_LEAK"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly?event=smoke.alarm_off&k=1&tC=20",
       "POST",
       true,
       {{"device", ""}, {"event", "smoke.alarm_off"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly?event=temperature.change&event=flood.alarm",
       "GET",
       true,
       {{"device", ""}, {"event", "flood.alarm"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly?event=flood%2Ealarm&device=a%20b",
       "GET",
       true,
       {{"device", "a b"}, {"event", "flood.alarm"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly?event=flood+alarm&vid=%FF",
       "GET",
       true,
       {{"device", ""}, {"event", "flood alarm"}, {"ip", "192.168.1.20"}, {"vid", "\uFFFD"}}},
      {"/api/shelly?event=temperature.change",
       "GET",
       false,
       {{"device", ""}, {"event", "temperature.change"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly", "GET", false, {{"device", ""}, {"event", ""}, {"ip", "192.168.1.20"}, {"vid", ""}}},
  };
  for (const auto& c : cases) {
    const auto reply =
        http_exchange("192.168.1.20", request(c.method, c.target, c.method == "POST" ? R"({"event":"flood"})" : ""));
    EXPECT_TRUE(reply.starts_with(ok_answer_head)) << c.target;
    ASSERT_TRUE(page_->wait_until(
        [](const auto& events) { return !events.empty() && events.back().name == "shelly-local-event"; }, 10s));
    const auto events = take_events();
    ASSERT_EQ(events.size(), c.alarm ? 2u : 1u) << c.target;
    if (c.alarm) {
      EXPECT_EQ(events[0].name, "flood-alarm") << c.target;
    }
    EXPECT_EQ(events.back().payload, c.object) << c.target;
  }
}

TEST_F(WebhookListener, TheFloodRouteTakesAnyPostAndTheRouterAnswersOtherMethodsAndPaths) {
  EXPECT_TRUE(
      http_exchange("10.77.0.2", request("POST", "/api/webhook/flood?x=1", "{\"any\":1}")).starts_with(ok_answer_head));
  ASSERT_TRUE(page_->wait_for_count(1, 10s));
  auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "flood-alarm");

  struct Case {
    std::string method, target, status_line, allow;
  };
  const Case cases[] = {
      {"GET", "/api/webhook/flood", "HTTP/1.1 405 Method Not Allowed\r\n", "Allow: POST\r\n"},
      {"PUT", "/api/shelly", "HTTP/1.1 405 Method Not Allowed\r\n", "Allow: GET,HEAD,POST\r\n"},
      {"OPTIONS", "/api/shelly", "HTTP/1.1 405 Method Not Allowed\r\n", "Allow: GET,HEAD,POST\r\n"},
      {"GET", "/api/shelly/", "HTTP/1.1 404 Not Found\r\n", ""},
      {"GET", "/api/Shelly", "HTTP/1.1 404 Not Found\r\n", ""},
  };
  for (const auto& c : cases) {
    const auto reply = http_exchange("10.77.0.2", request(c.method, c.target));
    EXPECT_TRUE(reply.starts_with(c.status_line)) << c.method << " " << c.target << ": " << reply;
    if (!c.allow.empty()) {
      EXPECT_NE(reply.find(c.allow), std::string::npos) << reply;
    }
    EXPECT_TRUE(reply.ends_with("\r\n\r\n")) << reply;  // no body
  }

  const auto head = http_exchange("10.77.0.2", request("HEAD", "/api/shelly?event=leak"));
  EXPECT_TRUE(head.starts_with(ok_answer_head)) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
  ASSERT_TRUE(page_->wait_for_count(3, 10s));
  events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "flood-alarm");
  EXPECT_EQ(events[1].payload.at("event"), "leak");
}

TEST_F(WebhookListener, OnlyLanPeersAreServed) {
  for (const char* peer : {"100.64.0.5", "203.0.113.7", "172.32.0.9"}) {
    for (const auto& target : {"/api/shelly?event=flood", "/api/webhook/flood"}) {
      const auto reply = http_exchange(peer, request("POST", target));
      EXPECT_TRUE(reply.starts_with("HTTP/1.1 403 Forbidden\r\n")) << peer << ": " << reply;
      EXPECT_TRUE(reply.ends_with("\r\n\r\n")) << reply;
    }
  }
  for (const char* peer : {"127.0.0.1", "169.254.10.10", "172.31.0.9"}) {
    EXPECT_TRUE(http_exchange(peer, request("GET", "/api/shelly?device=d")).starts_with(ok_answer_head)) << peer;
  }
  ASSERT_TRUE(page_->wait_for_count(3, 10s));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 3u);  // none from the refused peers
  EXPECT_EQ(events[0].payload.at("ip"), "127.0.0.1");
  EXPECT_EQ(events[1].payload.at("ip"), "169.254.10.10");
  EXPECT_EQ(events[2].payload.at("ip"), "172.31.0.9");
}

TEST(WebhookListenerPort, APortHeldByAnotherProgramEndsTheTaskSilently) {
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(webhook_port);
  int one = 1;  // past the earlier tests' connections, which may still linger on the port
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  auto page = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io;
  io.run(webhook_listener(page));  // returns at once
  ::close(holder);
  EXPECT_TRUE(page->events().empty());
}

TEST(WebhookRules, FloodWordsAreFoundInAnyLetterCase) {
  const std::pair<const char*, bool> cases[] = {
      {"WATER_LEAK", true},          {"smoke.alarm_off", true},  {"flood", true}, {"FlOoD.detected", true},
      {"LEA\u212A", true},  // the Kelvin sign lower-cases to k
      {"temperature.change", false}, {"humidity.change", false}, {"", false},     {"fl00d", false},
  };
  for (const auto& [event, alarm] : cases) EXPECT_EQ(is_flood_event(event), alarm) << event;
}

}  // namespace
}  // namespace app::native
