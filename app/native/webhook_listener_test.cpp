/*
 * Runs the receiver inside the test process on its real port and talks to it over blocking
 * sockets, each bound to a chosen source address so that one machine can play several peers. A
 * receiver runs as a coroutine on an IoThread, its events land in a RecordingAppHandle, and the
 * tests compare the raw answer with the recorded events. Starting is asynchronous, so each test
 * that needs answers first polls with a request that gets a 404 and raises no event. The receivers
 * share one port, so the tests need to run one after another. The last test calls the routing
 * function directly, without a socket.
 */
#include "app/native/webhook_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include <chrono>
#include <fstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/native/webhook_request.hpp"
#include "testing/build_paths.hpp"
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
  // The port stays zero, so the kernel picks a free source port and only the address is fixed.
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(webhook_port);
  ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
  std::string reply;
  // Binding before connecting is what makes the receiver see `from` as the peer. A connection
  // closed without an answer also gives an empty reply, so a test expecting one must know that the
  // address exists.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[4096];
    // Reads to the end of the stream, or to an error such as a reset; it ends because the request
    // asks for the connection to be closed.
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) reply.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return reply;
}

// Content-Length is sent for an empty body too, as 0. Without "Connection: close" http_exchange
// would go on reading until the receiver gave up on the idle connection.
std::string request(const std::string& method, const std::string& target, const std::string& body = "") {
  return method + " " + target +
         " HTTP/1.1\r\nHost: 10.77.0.1:3030\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// Starts a fresh receiver with the default limits and an empty page for each test.
class WebhookListener : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* a :
         {"192.168.1.20", "169.254.10.10", "172.31.0.9", "172.32.0.9", "100.64.0.5", "100.128.0.5", "203.0.113.7"}) {
      ASSERT_TRUE(testing_support::add_loopback_address(a)) << a;
    }
  }

  // The port is bound on the other thread some time after co_spawn returns, so the test body may
  // start only once a request has been answered.
  void SetUp() override {
    boost::asio::co_spawn(io_.io, webhook_listener(page_), boost::asio::detached);
    ASSERT_TRUE(
        testing_support::eventually([] { return !http_exchange("127.0.0.1", request("GET", "/x")).empty(); }, 10s));
  }

  // The events since the last call.
  std::vector<testing_support::RecordingAppHandle::Event> take_events() {
    // Works on a snapshot and moves seen_ past it. The counts given to wait_for_count are totals
    // since the page was made, so they include events already taken here.
    auto all = page_->events();
    std::vector<testing_support::RecordingAppHandle::Event> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }

  // Declared before io_, so it is destroyed after the thread that runs the receiver.
  std::shared_ptr<testing_support::RecordingAppHandle> page_ = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io_;
  // How many recorded events take_events has already handed out; the next call starts at this
  // index.
  std::size_t seen_ = 0;
};

const std::string ok_answer_head = "HTTP/1.1 200 OK\r\n";

// The query gives vid before device and mixed letter case in the event: the members must come out
// sorted, the case unchanged, and the alarm must still be raised.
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
  // Compares the text and not the object, because comparing objects would not notice a change in
  // the order of the members.
  EXPECT_EQ(events[1].payload.dump(),
            R"({"device":"sensor-3","event":"Flood.Alarm","ip":"192.168.1.20","vid":"alpha"})");
}

// Covers escapes, "+", a repeated key, missing keys and a byte that is not UTF-8, which must reach
// the payload as U+FFFD.
TEST_F(WebhookListener, ShellyQueriesAreFormDecodedAndOnlyFloodsRaiseTheAlarm) {
  struct Case {
    std::string target;
    std::string method;
    bool alarm;
    json object;
  };
  // In the repeated-key case the last value wins: temperature.change is replaced by flood.alarm,
  // so the alarm is raised. Parameters other than device, event and vid, such as k and tC, leave
  // no trace in the payload.
  const Case cases[] = {
      {"/api/shelly?event=WATER_LEAK",
       "GET",
       true,
       {{"device", ""}, {"event", "WATER_LEAK"}, {"ip", "192.168.1.20"}, {"vid", ""}}},
      {"/api/shelly?event=smoke.alarm_off&k=1&tC=20",
       "POST",
       false,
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
  // The POST case carries a body that names a flood while its query names a smoke event; that no
  // alarm follows shows that the body has no say.
  for (const auto& c : cases) {
    const auto reply =
        http_exchange("192.168.1.20", request(c.method, c.target, c.method == "POST" ? R"({"event":"flood"})" : ""));
    EXPECT_TRUE(reply.starts_with(ok_answer_head)) << c.target;
    ASSERT_TRUE(page_->wait_until(
        [](const auto& events) { return !events.empty() && events.back().name == "shelly-local-event"; }, 10s));
    const auto events = take_events();
    // An assertion that stops the test, since the lines below index into the events: two when the
    // alarm comes first, otherwise one.
    ASSERT_EQ(events.size(), c.alarm ? 2u : 1u) << c.target;
    if (c.alarm) {
      EXPECT_EQ(events[0].name, "flood-alarm") << c.target;
    }
    EXPECT_EQ(events.back().payload, c.object) << c.target;
  }
}

// The flood route needs neither a known body nor a known query; the path and the method alone
// decide.
TEST_F(WebhookListener, TheFloodRouteTakesAnyPostAndTheRouterAnswersOtherMethodsAndPaths) {
  EXPECT_TRUE(
      http_exchange("10.77.0.2", request("POST", "/api/webhook/flood?x=1", "{\"any\":1}")).starts_with(ok_answer_head));
  ASSERT_TRUE(page_->wait_for_count(1, 10s));
  auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "flood-alarm");

  // An empty allow means that the case does not look for an Allow header.
  struct Case {
    std::string method, target, status_line, allow;
  };
  // Paths are compared whole and by letter case, so a trailing slash or a capital S is a 404 and
  // not a 405.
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

  // HEAD is served like GET, events included, but its answer stops after the head, without the
  // "OK".
  const auto head = http_exchange("10.77.0.2", request("HEAD", "/api/shelly?event=leak"));
  EXPECT_TRUE(head.starts_with(ok_answer_head)) << head;
  EXPECT_TRUE(head.ends_with("\r\n\r\n")) << head;
  // Three in total: the one from the POST above, already taken, and the two that this HEAD raises.
  ASSERT_TRUE(page_->wait_for_count(3, 10s));
  events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "flood-alarm");
  EXPECT_EQ(events[1].payload.at("event"), "leak");
}

// Refused peers must leave neither an answer nor an event, whatever they ask for.
TEST_F(WebhookListener, OnlyLanPeersAreServed) {
  // A peer outside the boat's LAN is closed at once, without an answer.
  for (const char* peer : {"100.128.0.5", "203.0.113.7", "172.32.0.9"}) {
    // A LAN peer would get a 404 for "/elsewhere", so silence there too shows that the refusal
    // comes before routing.
    for (const auto& target : {"/api/shelly?event=flood", "/api/webhook/flood", "/elsewhere"}) {
      EXPECT_EQ(http_exchange(peer, request("POST", target)), "") << peer;
    }
  }
  // The hub takes a sensor's reports from the same peers.
  for (const char* peer : {"127.0.0.1", "169.254.10.10", "172.31.0.9", "100.64.0.5"}) {
    // Without an event parameter no alarm is raised, so each peer adds exactly one event and four
    // peers make four.
    EXPECT_TRUE(http_exchange(peer, request("GET", "/api/shelly?device=d")).starts_with(ok_answer_head)) << peer;
  }
  ASSERT_TRUE(page_->wait_for_count(4, 10s));
  const auto events = take_events();
  ASSERT_EQ(events.size(), 4u);  // none from the refused peers
  EXPECT_EQ(events[0].payload.at("ip"), "127.0.0.1");
  EXPECT_EQ(events[1].payload.at("ip"), "169.254.10.10");
  EXPECT_EQ(events[2].payload.at("ip"), "172.31.0.9");
  EXPECT_EQ(events[3].payload.at("ip"), "100.64.0.5");
}

// Connections that send nothing, from `from`: their descriptors.
std::vector<int> idle_connections(const std::string& from, std::size_t n) {
  // The caller owns the descriptors and must close them.
  std::vector<int> out;
  for (std::size_t i = 0; i < n; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(webhook_port);
    ::inet_pton(AF_INET, "10.77.0.1", &to.sin_addr);
    // A connection that cannot be made is left out, so callers compare the size of the result with
    // n before relying on it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
      ::close(fd);
      continue;
    }
    out.push_back(fd);
  }
  return out;
}

// How many of the connections the receiver has closed.
std::size_t closed_by_peer(const std::vector<int>& fds) {
  // A snapshot at one moment; closing happens on the receiver's thread, so callers repeat it
  // through eventually.
  std::size_t n = 0;
  for (int fd : fds) {
    // Incoming data would count as closed as well, so this suits only connections that are owed no
    // answer. On those, being readable means end of stream or an error.
    pollfd p{fd, POLLIN | POLLRDHUP, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLIN))) ++n;
  }
  return n;
}

// Floods the receiver from an outside address and from one LAN address, then checks that a second
// LAN address still gets through.
TEST(WebhookListenerLimits, HeldConnectionsNeverKeepALanSensorsFloodAlarmOut) {
  for (const char* a : {"192.168.1.20", "192.168.1.30", "203.0.113.7"}) {
    ASSERT_TRUE(testing_support::add_loopback_address(a)) << a;
  }
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  // The test holds 1000 client sockets, and the receiver's ends are in the same process. The soft
  // limit is raised towards 4096 but not past the hard limit, and a higher one is kept: 1024
  // becomes 4096 where the hard limit allows, 8192 stays.
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 4096));
  ::setrlimit(RLIMIT_NOFILE, &files);

  auto page = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io;
  // Held connections would otherwise run out of time for their heads before the test looks.
  boost::asio::co_spawn(io.io, webhook_listener(page, {.head_limit = std::chrono::minutes(10)}), boost::asio::detached);
  ASSERT_TRUE(
      testing_support::eventually([] { return !http_exchange("127.0.0.1", request("GET", "/x")).empty(); }, 10s));

  // Outside the LAN every connection is closed as it is taken; one LAN peer holds only its share.
  const auto outside = idle_connections("203.0.113.7", 600);
  const auto lan = idle_connections("192.168.1.20", 400);
  // A shortfall here would mean failed connects, and the counts below would then prove nothing
  // about the receiver.
  ASSERT_EQ(outside.size(), 600u);
  ASSERT_EQ(lan.size(), 400u);
  // With 16 per peer, 400 - 16 = 384 of the LAN peer's connections must be closed, and all 600 of
  // the outside peer's.
  EXPECT_TRUE(testing_support::eventually(
      [&] {
        return closed_by_peer(outside) == outside.size() &&
               closed_by_peer(lan) == lan.size() - webhook_connection_limits.per_peer;
      },
      30s))
      << closed_by_peer(outside) << " of the outside peer's and " << closed_by_peer(lan) << " of the LAN peer's closed";

  // Another sensor on the LAN still gets its answer, and its alarm reaches the page.
  EXPECT_TRUE(http_exchange("192.168.1.30", request("POST", "/api/webhook/flood")).starts_with(ok_answer_head));
  ASSERT_TRUE(page->wait_for_count(1, 10s));
  EXPECT_EQ(page->events()[0].name, "flood-alarm");
  // The second sensor is in the same /24, but 16 held and one new are far below that block's share
  // of 256, so nothing has to give way.
  EXPECT_EQ(closed_by_peer(lan), lan.size() - webhook_connection_limits.per_peer) << "the held ones stay";

  for (int fd : outside) ::close(fd);
  for (int fd : lan) ::close(fd);
}

// The receiver started with `limits`, once it answers.
struct LimitedReceiver {
  explicit LimitedReceiver(WebhookLimits limits) {
    boost::asio::co_spawn(io.io, webhook_listener(page, limits), boost::asio::detached);
    ready = testing_support::eventually([] { return !http_exchange("127.0.0.1", request("GET", "/x")).empty(); }, 10s);
  }
  std::shared_ptr<testing_support::RecordingAppHandle> page = std::make_shared<testing_support::RecordingAppHandle>();
  // Declared after page, so it is destroyed before it.
  testing_support::IoThread io;
  bool ready = false;
};

// Fills every slot, then checks both that a newcomer is served and which held connection paid for
// it.
TEST(WebhookListenerLimits, WhenFullTheConnectionIdleLongestMakesRoomForANewPeer) {
  ASSERT_TRUE(testing_support::add_loopback_address("10.77.0.3"));
  // Bounds not named here take the defaults of AdmissionLimits itself, not those of
  // webhook_connection_limits. The long head limit keeps time-outs from closing a held connection
  // and spoiling the count.
  LimitedReceiver receiver({.connections = {.total = 4, .per_peer = 4, .outside_lan = 0, .this_machine = 4},
                            .head_limit = std::chrono::minutes(10)});
  ASSERT_TRUE(receiver.ready);
  // Four held from a LAN peer and from this computer fill the receiver; this computer's two
  // addresses count as one peer, the heavier, and the one of its connections held longest gives
  // way to a third peer, which is answered.
  auto held = idle_connections("10.77.0.2", 1);
  // One connection from each of three loopback addresses, counted together as three against the
  // single one from 10.77.0.2. They are opened in turn, so held[1] is the oldest of them.
  for (const char* local : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) {
    for (int fd : idle_connections(local, 1)) held.push_back(fd);
  }
  ASSERT_EQ(held.size(), 4u);
  // The receiver takes its connections in the order they came, so the newcomer meets all four.
  EXPECT_TRUE(http_exchange("10.77.0.3", request("POST", "/api/webhook/flood")).starts_with(ok_answer_head));
  ASSERT_TRUE(receiver.page->wait_for_count(1, 10s));
  EXPECT_TRUE(testing_support::eventually([&] { return closed_by_peer(held) == 1; }, 10s));
  // held[0] is older still but belongs to the lighter peer, so this tells the rule apart from
  // simply closing the oldest of all.
  EXPECT_EQ(closed_by_peer({held[1]}), 1u) << "the first of this computer's";
  for (int fd : held) ::close(fd);
}

// One connection stays silent and the other sends part of a head; sending something must not save
// the second.
TEST(WebhookListenerLimits, AConnectionWhoseHeadDoesNotArriveInTimeIsClosed) {
  LimitedReceiver receiver({.head_limit = std::chrono::milliseconds(300)});
  ASSERT_TRUE(receiver.ready);
  auto held = idle_connections("10.77.0.2", 2);
  ASSERT_EQ(held.size(), 2u);
  // The blank line that ends a head is missing, so the request never becomes complete. The send
  // leaves out the array's closing NUL.
  const char partial[] = "GET /api/shelly HTTP/1.1\r\nHost: 10.77.0.1\r\n";
  ::send(held[0], partial, sizeof partial - 1, MSG_NOSIGNAL);
  EXPECT_TRUE(testing_support::eventually([&] { return closed_by_peer(held) == held.size(); }, 30s));
  EXPECT_TRUE(receiver.page->events().empty());
  for (int fd : held) ::close(fd);
}

TEST(WebhookListenerPort, APortHeldByAnotherProgramEndsTheTaskSilently) {
  int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The address is left at zero, which is every interface, the same as the receiver asks for, so
  // the two must collide.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(webhook_port);
  int one = 1;  // past the earlier tests' connections, which may still linger on the port
  ::setsockopt(holder, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening matters: on Linux two sockets that both set SO_REUSEADDR may share a port as long as
  // neither listens.
  ASSERT_EQ(::listen(holder, 1), 0);
  auto page = std::make_shared<testing_support::RecordingAppHandle>();
  testing_support::IoThread io;
  // Waits for the coroutine to finish, so a receiver that kept retrying the port would hang the
  // test here.
  io.run(webhook_listener(page));  // returns at once
  ::close(holder);
  EXPECT_TRUE(page->events().empty());
}

// The real devices' event names, the cases the hub and the page are tested from too: a flood
// raises the alarm, its all-clear, its test button and its cable notice do not.
TEST(WebhookRules, OnlyFloodsOfTheSharedCasesRaiseTheAlarm) {
  std::ifstream in(testing_support::source_path("common/testdata/alarm_events.json"));
  ASSERT_TRUE(in) << "common/testdata/alarm_events.json";
  const auto shared = json::parse(in);
  for (const auto& c : shared.at("cases")) {
    const std::string event = c.at("event");
    std::string query;
    // Escapes every byte, "a" as %61, so that characters with a meaning in a query, such as "&" or
    // "+", and bytes above 0x7F arrive intact. The unsigned type keeps those high bytes at two hex
    // digits.
    for (const unsigned char byte : event) query += fmt::format("%{:02X}", byte);
    const auto outcome =
        route_webhook(boost::beast::http::verb::get, "/api/shelly?event=" + query, "192.168.1.20", true);
    EXPECT_EQ(outcome.flood_alarm, c.at("flood").get<bool>()) << event;
    ASSERT_TRUE(outcome.shelly_event) << event;
    // The name must survive escaping and decoding unchanged, whether or not it is a flood.
    EXPECT_EQ(outcome.shelly_event->at("event"), event);
  }
}

}  // namespace
}  // namespace app::native
