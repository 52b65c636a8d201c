// The Peplink and Cradlepoint clients against fake routers that speak their REST APIs over HTTPS
// (and plain HTTP), recording every request.

#include <sys/stat.h>

#include <fstream>
#include <future>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_future.hpp>

#include "hub/routers/cradlepoint.hpp"
#include "hub/routers/cradlepoint_readers.hpp"
#include "hub/routers/peplink.hpp"
#include "hub/routers/peplink_readers.hpp"
#include "hub/routers/router_pins.hpp"
#include "testing/build_paths.hpp"
#include "testing/fake_router.hpp"
#include "testing/router_test_values.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace router_rest_test {
namespace {

namespace asio = boost::asio;
using nlohmann::json;
using testing_support::FakeRouter;
using testing_support::fix_at;
using testing_support::recorded_header;
using testing_support::wan_view;

// Runs one client call to its end on an io_context of its own, and rethrows what the task threw.
// What a client keeps between calls, such as its session, therefore has to outlive the context it
// was made on.
template <class T>
T run(asio::awaitable<T> task) {
  asio::io_context io;
  // Spawning only queues the task: without `io.run()` before it, `get()` would wait forever.
  auto future = asio::co_spawn(io, std::move(task), asio::use_future);
  io.run();
  return future.get();
}

LanHttpClient http(std::chrono::milliseconds timeout = std::chrono::seconds(15)) {
  return *make_router_http_client(timeout);
}

// Peplink speaks HTTPS on any port but 80, where it speaks plain HTTP; Cradlepoint speaks HTTPS on
// port 443 only. The test namespace lets the fakes take those ports.
FakeRouter& peplink() {
  // One fake is shared by the tests of this process, since a fixed port can be bound only once.
  // `setup` replaces its answers and clears the recorded requests, so each test calls it before it
  // counts anything.
  static FakeRouter fake("peplink", 0, 80);
  return fake;
}

FakeRouter& cradlepoint() {
  // HTTPS is fixed to 443 here, the one port on which the Cradlepoint client uses it.
  static FakeRouter fake("cradlepoint", 443);
  return fake;
}

// The user name is left empty on purpose of the default: the sign-in body below shows `admin`.
PeplinkClient peplink_at(std::uint16_t port, std::string password = "secret", RouterTrust trust = {}) {
  return peplink_client(http(), {"127.0.0.1", port, "", password, std::move(trust)});
}

// The blanks around the name have to be trimmed before the credentials are encoded; the
// Authorization checks below would fail otherwise.
CradlepointClient cradlepoint_at(std::uint16_t port, std::string password = "secret", RouterTrust trust = {}) {
  return cradlepoint_client(http(), {"127.0.0.1", port, " admin ", password, std::move(trust)});
}

// Gives `METHOD path` in the order of arrival, so one comparison checks the number, the order and
// the targets of the requests.
std::vector<std::string> request_lines(const json& requests) {
  std::vector<std::string> lines;
  for (const auto& r : requests) lines.push_back(r["method"].get<std::string>() + " " + r["path"].get<std::string>());
  return lines;
}

// `order` puts link 2 first. Link 1 has no cable, so the uplink has to be the cellular one, with
// its address and its uptime of 7200 seconds.
const json wan_payload = json::parse(R"({
  "order": [2, 1],
  "1": {"name": "WAN", "type": "ethernet", "statusLed": "gray", "message": "No Cable"},
  "2": {"name": "Cellular", "type": "cellular", "statusLed": "green", "message": "Connected", "ip": "100.64.1.2",
        "uptime": 7200, "cellular": {"simStatus": "SIM Card is Ready", "carrier": "Harbour Mobile",
        "dataTechnology": "LTE-A", "signal": {"rssi": -67, "rsrp": -95, "rsrq": -10, "sinr": 14}}}
})");

// Two GETs on one client need a single sign-in: the cookies from it are kept and sent again
// unchanged.
TEST(PeplinkClient, SignsInWithTheBodyInOrderAndSendsEveryCookie) {
  auto& fake = peplink();
  fake.setup({{"data", {{"/api/status.wan.connection", wan_payload}}},
              {"cookies", {"a=1; Path=/", "bauth=TOKEN; HttpOnly", "junk=\xC3\xA9; Path=/", " ; Path=/"}}});
  const auto client = peplink_at(fake.https_port());
  const auto payload = run(peplink_get_response(client, "/api/status.wan.connection"));
  ASSERT_TRUE(payload) << payload.error();
  const auto again = run(peplink_get_response(client, "/api/status.wan.connection"));
  ASSERT_TRUE(again) << again.error();

  const auto requests = fake.requests();
  EXPECT_EQ(request_lines(requests), (std::vector<std::string>{"POST /api/login", "GET /api/status.wan.connection",
                                                               "GET /api/status.wan.connection"}));
  // Compared as text, not as parsed JSON, so the order of the two members counts.
  EXPECT_EQ(requests[0]["body"], R"({"password":"secret","username":"admin"})");
  EXPECT_EQ(recorded_header(requests[0], "Content-Type"), "application/json");
  // Only name and value go back, without attributes such as Path. The cookie holding bytes outside
  // ASCII has to be dropped without spoiling the others.
  const auto cookie = recorded_header(requests[1], "Cookie");
  EXPECT_TRUE(cookie.starts_with("a=1; bauth=")) << cookie;
  EXPECT_EQ(cookie.find("junk"), std::string::npos);
  EXPECT_EQ(recorded_header(requests[2], "Cookie"), cookie);

  // What the poll reads from that answer.
  EXPECT_EQ(*read_peplink_wan_type(*payload), (wan_view("lte", true, true, "100.64.1.2", 7200)));
  const auto modem = read_peplink_cellular(*payload);
  ASSERT_TRUE(modem);
  EXPECT_EQ(modem->sim, "ok");
  EXPECT_EQ(modem->carrier, "Harbour Mobile");
  EXPECT_EQ(modem->rsrp, -95);
  EXPECT_EQ(modem->connected, true);
}

// A sign-in that sets no cookie still counts as a session. If an empty cookie were taken for being
// signed out, the second GET would be preceded by another sign-in.
TEST(PeplinkClient, SignInWithoutCookieSendsNoCookieAndDoesNotSignInAgain) {
  auto& fake = peplink();
  // Two firmware slots: the one in use decides, so 8.1.3 is read and not the first entry's 8.0.
  const json firmware = {{"1", {{"inUse", false}, {"version", "8.0"}}}, {"2", {{"inUse", true}, {"version", "8.1.3"}}}};
  fake.setup({{"cookies", json::array()},
              {"answers", {{"GET /api/info.firmware", {{{"body", {{"stat", "ok"}, {"response", firmware}}}}}}}}});
  const auto client = peplink_at(fake.https_port());
  for (int i = 0; i < 2; ++i) {
    const auto payload = run(peplink_get_response(client, "/api/info.firmware"));
    ASSERT_TRUE(payload) << payload.error();
    EXPECT_EQ(read_peplink_firmware(*payload), "8.1.3");
  }
  const auto requests = fake.requests();
  EXPECT_EQ(request_lines(requests),
            (std::vector<std::string>{"POST /api/login", "GET /api/info.firmware", "GET /api/info.firmware"}));
  // A header that was not sent is read as an empty string.
  EXPECT_EQ(recorded_header(requests[1], "Cookie"), "");
}

// The first GET meets a lost session, so the client signs in again and repeats it. The caller sees
// only the good answer.
TEST(PeplinkClient, LostSessionSignsInOnceMore) {
  auto& fake = peplink();
  const json info = {{"device", {{"productName", "MAX BR1 Pro"}, {"firmwareVersion", "8.3.0"}, {"serialNumber", "S"}}}};
  fake.setup({{"data", {{"/api/status.system.info", info}}}, {"lose_sessions", 1}});
  const auto client = peplink_at(fake.https_port());
  const auto payload = run(peplink_get_response(client, "/api/status.system.info"));
  ASSERT_TRUE(payload) << payload.error();
  // The answer has no MAC, which has to stay empty and not become an empty string.
  EXPECT_EQ(*read_peplink_device_info(*payload), (ModelView{"MAX BR1 Pro", "8.3.0", std::nullopt, "S"}));
  EXPECT_EQ(request_lines(fake.requests()),
            (std::vector<std::string>{"POST /api/login", "GET /api/status.system.info", "POST /api/login",
                                      "GET /api/status.system.info"}));

  // A session lost again right after the fresh sign-in: the refusal, after two sign-ins and two GETs.
  for (const json& setup :
       {json{{"data", {{"/api/status.system.info", info}}}, {"lose_sessions", 5}},
        json{{"answers", {{"GET /api/status.system.info", {{{"status", 403}, {"text", "no"}}}}}}}}) {
    // The second setup answers a plain 403, which is handled like a lost session. A new client
    // each time starts without a session, so both setups give the same four requests.
    fake.setup(setup);
    const auto refused = run(peplink_get_response(peplink_at(fake.https_port()), "/api/status.system.info"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the router refused the sign-in — check the admin username and password");
    EXPECT_EQ(fake.requests().size(), 4u);
  }
}

// Each case fails at the sign-in, and the sentence tells a refusal by the router from an HTTP
// error and from an answer that is not JSON.
TEST(PeplinkClient, SignInAndAnswerFailures) {
  auto& fake = peplink();
  // Scripts the sign-in answer alone; the path asked for needs no answer, as it must not be
  // reached.
  const auto answer = [](json a) { return json{{"answers", {{"POST /api/login", {std::move(a)}}}}}; };
  // In the last case `stat` is `OK`: the comparison is case-sensitive, so this is neither the
  // accepted `ok` nor a plain refusal.
  struct Case {
    std::string what;
    json setup;
    std::string failure;
  } cases[] = {
      {"wrong password", json::object(), "the router refused the sign-in — Invalid username or password"},
      {"401", answer({{"status", 401}, {"text", ""}}),
       "the router refused the sign-in — check the admin username and password"},
      {"500", answer({{"status", 500}, {"text", "oops"}}), "the router answered HTTP 500"},
      {"redirect is not followed",
       answer({{"status", 302}, {"text", ""}, {"headers", json::array({json::array({"Location", "http://x/"})})}}),
       "the router answered HTTP 302"},
      {"HTML", answer({{"text", "<html></html>"}}), "the router did not answer with JSON"},
      {"envelope without message", answer({{"body", {{"stat", "fail"}}}}),
       "the router refused the sign-in — the router refused the request"},
      {"envelope in capitals", answer({{"body", {{"stat", "OK"}}}}),
       "the router refused the sign-in — unexpected response from the router"},
  };
  // The wrong password only matters in the first case, where the fake judges it; the other cases
  // have their answer scripted.
  for (const auto& c : cases) {
    fake.setup(c.setup);
    const auto got = run(ensure_peplink_session(peplink_at(fake.https_port(), "wrong"), "/api/info.location"));
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error(), c.failure) << c.what;
    // A single POST: a failed sign-in is not tried again, and the GET is not sent without a
    // session.
    EXPECT_EQ(request_lines(fake.requests()), (std::vector<std::string>{"POST /api/login"})) << c.what;
  }
}

// The sign-in answers the front end's Peplink driver is tested from too
// (app/web/routers/drivers/other_drivers.dom.test.ts), each read as the hub words it.
TEST(PeplinkClient, TheSignInReadsTheSharedAnswers) {
  std::ifstream in(testing_support::source_path("common/testdata/peplink_sign_in.json"));
  ASSERT_TRUE(in) << "common/testdata/peplink_sign_in.json";
  const json cases = json::parse(in)["cases"];
  // With no cases the loop would check nothing and the test would pass.
  ASSERT_FALSE(cases.empty());
  auto& fake = peplink();
  for (const auto& c : cases) {
    const std::string name = c["name"];
    // The answer is sent as raw text, so the shared cases can hold bodies that are not valid JSON.
    fake.setup(json{{"answers", {{"POST /api/login", {{{"text", c["answer"]}}}}}}});
    const auto signed_in = run(peplink_sign_in(peplink_at(fake.https_port())));
    const std::string outcome = c["outcome"];
    if (outcome == "accepted") {
      EXPECT_TRUE(signed_in) << name << ": " << signed_in.error();
      continue;
    }
    ASSERT_FALSE(signed_in) << name;
    // Only the end of the sentence is checked here, which leaves room for words in front of it.
    if (outcome == "not_json") {
      EXPECT_TRUE(signed_in.error().ends_with("the router did not answer with JSON"))
          << name << ": " << signed_in.error();
      continue;
    }
    // An outcome not handled here leaves the sentence empty, so the comparison fails unless the
    // error is empty too; a new kind of case does not slip through.
    std::string sentence;
    // A refusal whose message is not a string falls back to the general wording.
    if (outcome == "refused") {
      sentence = "the router refused the sign-in — " +
                 (c["message"].is_string() ? c["message"].get<std::string>() : "the router refused the request");
    }
    if (outcome == "unexpected") sentence = "the router refused the sign-in — unexpected response from the router";
    EXPECT_EQ(signed_in.error(), sentence) << name;
  }
}

// On port 80 the base URL carries no port, and the sign-in still comes before the GET, hence two
// requests. The latitude arrives as a string and the longitude as a number; both have to be read.
TEST(PeplinkClient, PlainHttpOnPort80AndTheLocationAnswer) {
  auto& fake = peplink();
  const json location = {{"gps", true}, {"location", {{"latitude", "52.1"}, {"longitude", 4.3}, {"accuracy", 5}}}};
  fake.setup({{"data", {{"/api/info.location", location}}}});
  const auto client = peplink_at(80);
  EXPECT_EQ(client.endpoint.base_url, "http://127.0.0.1");
  const auto answer = run(ensure_peplink_session(client, "/api/info.location"));
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(peplink_gps_support(*answer), GpsSupport::yes);
  const auto [on, fix] = read_peplink_gps_state(*answer);
  EXPECT_EQ(on, true);
  EXPECT_EQ(fix, (fix_at(52.1, 4.3, 5.0)));
  EXPECT_EQ(client.trust.learned_key(), std::nullopt);  // no certificate on plain HTTP
  EXPECT_EQ(fake.requests().size(), 2u);
}

// There is no session here: each request carries the credentials, and an answer counts only if its
// envelope reports success.
TEST(CradlepointClient, BasicCredentialsOnEveryRequestAndTheEnvelope) {
  auto& fake = cradlepoint();
  // The values are awkward by design of the test: a signal level as a string, and 2048.9 bytes
  // out, which is cut to 2048. `out` is what was sent and `in` what was received.
  const json devices = json::parse(R"({
    "ethernet-wan": {"status": {"connection_state": "disconnected"}},
    "mdm-1": {"diagnostics": {"CARRID": "Harbour", "PIN_STATUS": "READY", "SERDIS": "LTE", "DBM": "-71"},
              "stats": {"in": 4096, "out": 2048.9},
              "status": {"connection_state": "Connected", "ipinfo": {"ip_address": "100.64.3.4"}}}
  })");
  fake.setup({{"password", ""}, {"data", {{"/api/status/wan/devices", devices}}}});
  const auto client = cradlepoint_at(fake.https_port(), "");
  const auto payload = run(cradlepoint_get(client, "/api/status/wan/devices"));
  ASSERT_TRUE(payload) << payload.error();
  EXPECT_EQ(*read_wan_type(*payload), (wan_view("lte", true, true, "100.64.3.4")));
  const auto modem = read_cellular_diagnostics(*payload);
  ASSERT_TRUE(modem);
  EXPECT_EQ(modem->rssi, -71);
  EXPECT_EQ(modem->txBytes, 2048u);
  EXPECT_EQ(modem->rxBytes, 4096u);

  // The fake has no such path and answers with a refusal. Its reason is passed on, but with the
  // value under `key` masked, so error sentences are redacted as well as payloads.
  const auto missing = run(cradlepoint_get(client, "/api/status/product_info"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), R"(the router refused the request: {"exception":"key","key":"•••"})");

  const auto requests = fake.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The header is sent even with an empty password, and on the refused request too.
  for (const auto& r : requests) EXPECT_EQ(recorded_header(r, "Authorization"), "Basic YWRtaW46");
}

// The switch is read, set, read again, and then the router is rebooted; the fake keeps what was
// put, so the second read proves the write.
TEST(CradlepointClient, PutsAFormAndReadsTheGpsSwitch) {
  auto& fake = cradlepoint();
  fake.setup(json::object());
  const auto client = cradlepoint_at(fake.https_port());
  // A value that cannot be read gives no answer instead of `off`, so a caller can tell the two
  // apart.
  EXPECT_EQ(run(cradlepoint_gps_switch(client)), std::nullopt);  // the fake has no such value yet
  ASSERT_TRUE(run(cradlepoint_set_gps(client, true)));
  EXPECT_EQ(run(cradlepoint_gps_switch(client)), true);
  ASSERT_TRUE(run(cradlepoint_reboot(client)));
  const auto requests = fake.requests();
  EXPECT_EQ(request_lines(requests),
            (std::vector<std::string>{"GET /api/config/system/gps/enabled", "PUT /api/config/system/gps/enabled",
                                      "GET /api/config/system/gps/enabled", "PUT /api/control/system"}));
  EXPECT_EQ(requests[1]["body"], "data=true");
  EXPECT_EQ(recorded_header(requests[1], "Content-Type"), "application/x-www-form-urlencoded");
  // The body is a form, so a JSON value has to be percent-encoded; a bare `true` needs no
  // encoding.
  EXPECT_EQ(requests[3]["body"], "data=%7B%22reboot%22%3Atrue%7D");
  for (const auto& r : requests) EXPECT_EQ(recorded_header(r, "Authorization"), basic_authorization("admin", "secret"));
}

// Covers a refused password, an HTTP error, a body that is not JSON, and an envelope that reports
// failure, whose reason ` busy ` is passed on trimmed.
TEST(CradlepointClient, FailuresAndTheGuardedRead) {
  auto& fake = cradlepoint();
  const auto answer = [](std::string path, json a) { return json{{"answers", {{"GET " + path, {std::move(a)}}}}}; };
  struct Case {
    json setup;
    std::string password;
    std::string failure;
  } cases[] = {
      {json::object(), "wrong", "the router refused the sign-in — check the admin username and password"},
      {answer("/api/status/x", {{"status", 404}, {"text", "not found"}}), "secret", "the router answered HTTP 404"},
      {answer("/api/status/x", {{"text", "<html>"}}), "secret", "the router did not answer with JSON"},
      {answer("/api/status/x", {{"body", {{"success", false}, {"reason", " busy "}}}}), "secret", "busy"},
  };
  for (const auto& c : cases) {
    fake.setup(c.setup);
    const auto got = run(cradlepoint_get(cradlepoint_at(fake.https_port(), c.password), "/api/status/x"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.failure);
  }

  // The raw read: a checked path, then the secrets of the answer masked.
  fake.setup({{"data", {{"/api/config/wlan/radio/0", {{"ssid", "Boat"}, {"wpapsk", "hunter2"}}}}}});
  // The check also trims the path, and it is the returned `path.path` that is sent, not the text
  // as typed.
  const auto path = check_read_path(" /api/config/wlan/radio/0 ");
  ASSERT_FALSE(path.refusal);
  auto payload = run(cradlepoint_get(cradlepoint_at(fake.https_port()), path.path));
  ASSERT_TRUE(payload) << payload.error();
  // The read itself returns the payload unmasked, so redaction has to come before anything is
  // shown. The network name stays readable; the passphrase does not.
  redact_router_json(*payload);
  EXPECT_EQ(payload->dump(), R"({"ssid":"Boat","wpapsk":"•••"})");
}

// The three kinds of failure before any answer, none naming the address or path asked for; an
// answer beyond the routers' limit is the third kind.
TEST(RouterRest, FailureSentencesCarryNoAddress) {
  asio::io_context io;
  // This socket listens but never accepts. The system still completes the connection, so the
  // client waits for an answer until its own timeout.
  asio::ip::tcp::acceptor silent(io, {asio::ip::make_address("127.0.0.1"), 0});
  std::uint16_t closed_port = 0;
  {
    // Binding port 0 yields a free port, and leaving the block closes it, so that connecting there
    // is refused at once.
    asio::ip::tcp::acceptor closing(io, {asio::ip::make_address("127.0.0.1"), 0});
    closed_port = closing.local_endpoint().port();
  }
  auto& fake = cradlepoint();
  // One byte above the limit is enough: the sentence names the limit of 8388608, not the size
  // received.
  fake.setup({{"answers", {{"GET /api/status/big", {{{"text", std::string(router_answer_limit + 1, 'x')}}}}}}});
  struct Case {
    std::uint16_t port;
    std::string failure;
  } cases[] = {
      {silent.local_endpoint().port(), "the router did not answer (timed out) — is the hub on the same network?"},
      {closed_port, "the router could not be reached at that address"},
      {fake.https_port(), "the answer is larger than 8388608 bytes"},
  };
  for (const auto& c : cases) {
    // Half a second keeps the silent port quick, while the large answer gets 20 seconds so that
    // its size ends the read and not the clock.
    const auto client = cradlepoint_client(http(std::chrono::milliseconds(c.port == 443 ? 20'000 : 500)),
                                           {"127.0.0.1", c.port, "admin", "secret", {}});
    const auto got = run(cradlepoint_get(client, "/api/status/big"));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.failure);
    EXPECT_EQ(got.error().find("127.0.0.1"), std::string::npos);
    EXPECT_EQ(got.error().find("big"), std::string::npos);
  }
  // A host that is not an address or a name is not connected to at all.
  const auto bad = cradlepoint_client(http(), {"127.0.0.1/api", fake.https_port(), "admin", "secret", {}});
  fake.setup(json::object());
  EXPECT_EQ(run(cradlepoint_get(bad, "/api/status/x")).error(), "the router could not be reached at that address");
  // The part before the slash and the port do lead to the running fake, so an empty record shows
  // that the host was refused as a whole and not cut down to its address.
  EXPECT_TRUE(fake.requests().empty());
}

TEST(RouterRest, ChangedCertificateIsRefusedBeforeThePasswordIsSent) {
  // As long as a SHA-256 digest in hex, but not the fake's key, so the refusal comes from the
  // comparison and not from the form of the pin.
  const std::string other_key(64, 'a');
  const std::string changed = "the router's certificate has changed; enter its password again to trust the new one";
  auto& pep = peplink();
  pep.setup(json::object());
  const auto refused = run(ensure_peplink_session(
      peplink_at(pep.https_port(), "secret", {other_key, "127.0.0.1 'Pep'"}), "/api/info.location"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), changed);
  EXPECT_TRUE(pep.requests().empty());  // no sign-in reached the router

  auto& cp = cradlepoint();
  cp.setup(json::object());
  // Cradlepoint sends its credentials with the very first request, so the key has to be checked
  // during the TLS handshake, before any header is written.
  const auto cp_refused = run(cradlepoint_get(cradlepoint_at(cp.https_port(), "secret", {other_key, "x"}), "/api/x"));
  EXPECT_EQ(cp_refused.error(), changed);
  EXPECT_TRUE(cp.requests().empty());  // no Basic header reached the router

  // The right key passes; with none, the first key seen is the certificate's, as openssl has it.
  pep.setup({{"data", {{"/api/info.location", json::object()}}}});
  EXPECT_TRUE(run(ensure_peplink_session(peplink_at(pep.https_port(), "secret", {pep.certificate().spki_sha256, "x"}),
                                         "/api/info.location")));
  // With no expected key the client accepts the first one it meets and remembers it;
  // `expected_key` then returns that key as well.
  const auto learning = peplink_at(pep.https_port());
  EXPECT_TRUE(run(ensure_peplink_session(learning, "/api/info.location")));
  EXPECT_EQ(learning.trust.learned_key(), pep.certificate().spki_sha256);
  EXPECT_EQ(learning.trust.expected_key(), pep.certificate().spki_sha256);
}

// Follows a pin through its life: learned, stored, checked, replaced, and unreadable. Passing no
// pin to `router_client_for_record` stands for a password just supplied; passing the stored one
// stands for ordinary use.
TEST(RouterPins, PinnedAfterASuppliedPasswordAndCheckedAfterwards) {
  testing_support::TempDir state;
  auto& pep = peplink();
  pep.setup({{"data", {{"/api/info.location", json::object()}}}});
  RouterConfig router;
  router.vendor = "peplink";
  router.name = "Pep";
  router.host = "127.0.0.1";
  router.port = pep.https_port();
  router.password = "secret";

  // Nothing pinned: the member supplies the password, the sign-in succeeds, the key is pinned.
  EXPECT_EQ(stored_router_pin(state.path(), router), std::nullopt);
  auto client = router_client_for_record(http(), router, std::nullopt);
  ASSERT_TRUE(client);
  ASSERT_TRUE(run(ensure_peplink_session(std::get<PeplinkClient>(*client), "/api/info.location")));
  // Pinning takes the key the client learned while connecting, so it has to follow a successful
  // sign-in.
  ASSERT_TRUE(pin_router_client(state.path(), *client));
  const auto path = router_pins_path(state.path());
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the owner may read or write the pins, and no temporary file stays behind beside them.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
  // A pin belongs to host and port together, so two routers behind one address keep separate pins.
  const auto key = "127.0.0.1:" + std::to_string(pep.https_port());
  EXPECT_EQ(json::parse(testing_support::read_file(path)), (json{{key, pep.certificate().spki_sha256}}));
  EXPECT_EQ(stored_router_pin(state.path(), router), pep.certificate().spki_sha256);

  // A different pin stored: refused until the password is supplied again, which re-pins.
  ASSERT_TRUE(save_router_pin(state.path(), key, std::string(64, 'b')));
  pep.setup({{"data", {{"/api/info.location", json::object()}}}});
  client = router_client_for_record(http(), router, *stored_router_pin(state.path(), router));
  EXPECT_FALSE(run(ensure_peplink_session(std::get<PeplinkClient>(*client), "/api/info.location")));
  // The client holding the stored pin sent nothing, not even the sign-in.
  EXPECT_TRUE(pep.requests().empty());
  // Without the old pin the client learns afresh, and pinning then replaces the wrong entry.
  client = router_client_for_record(http(), router, std::nullopt);
  ASSERT_TRUE(run(ensure_peplink_session(std::get<PeplinkClient>(*client), "/api/info.location")));
  ASSERT_TRUE(pin_router_client(state.path(), *client));
  EXPECT_EQ(stored_router_pin(state.path(), router), pep.certificate().spki_sha256);

  // An unreadable pins file trusts nothing until a password is entered again.
  testing_support::write_file(path, "{damaged");
  // Damage must not look like `nothing pinned`, which would accept any certificate. A pin that no
  // key can equal makes each connection fail until a new one is stored.
  EXPECT_EQ(load_router_pin(state.path(), key), std::string(unmatchable_pin));
  EXPECT_EQ(stored_router_pin(state.path(), router), std::string(unmatchable_pin));

  // Plain HTTP has no certificate and no pin.
  router.port = 80;
  EXPECT_EQ(router_pin_key(router_endpoint(router.host, router.port, RestScheme::https_unless_80)), std::nullopt);
}

}  // namespace
}  // namespace router_rest_test
}  // namespace hub
