// The router commands against fake Peplink and Cradlepoint routers, on one io_context with the
// hub's context: gates, replies, statuses, log lines and what lands in hub.json.

#include "hub/api/router_commands.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/routers/router_pins.hpp"
#include "hub/routers/router_poll.hpp"
#include "hub/run/context_build.hpp"
#include "hub/state/hub_context.hpp"
#include "testing/async_run.hpp"
#include "testing/fake_router.hpp"
#include "testing/temp_dir.hpp"

namespace hub {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::FakeRouter;
using testing_support::TempDir;

// Lets a plain test body call a coroutine and get its result as an ordinary value.
template <class T>
T run(asio::awaitable<T> task) {
  return testing_support::run_task(std::move(task));
}

constexpr std::uint16_t cradlepoint_port = 18380;
// Nothing is expected to listen here, so the tests use this port for a router that cannot be
// reached.
constexpr std::uint16_t silent_port = 18399;

// One fake serves all tests in the process and starts on first use. What it answers and has
// recorded carries over between tests, so a test that talks to it calls setup first.
FakeRouter& cradlepoint() {
  static FakeRouter fake("cradlepoint", 0, cradlepoint_port);
  return fake;
}

FakeRouter& peplink() {
  // No fixed port is given here, so tests ask https_port for the one in use.
  static FakeRouter fake("peplink");
  return fake;
}

// Describes a router with a connected LTE modem, a position and GPS switched off. The tests rely
// on these values: the position makes GPS support "yes", and of the two WAN rules the second is
// the modem's, whose "default" mode is reported as "auto".
json cradlepoint_data() {
  return json::parse(R"({
    "/api/status/wan/devices": {"mdm-1": {"diagnostics": {"MDN": "1", "MODEMSYSMODE": "LTE"},
                                          "status": {"connection_state": "connected"}}},
    "/api/status/product_info": {"product_name": "IBR900"},
    "/api/config/system/gps/enabled": false,
    "/api/status/gps": {"fix": {"lat": 59.9, "lng": 10.7}},
    "/api/config/wan/rules2": [{"trigger_string": "type|is|ethernet"},
                               {"trigger_string": "type|is|mdm", "modem": {"apn_mode": "default"}}]
  })");
}

// Keeps the raw text beside the parsed body, because member order and leaked passwords can only be
// checked on the text.
struct Reply {
  int status = 0;
  json body;
  std::string text;
};

// A hub in its own temporary folder. The folder is declared before the context so that it is
// destroyed after it, since members go in reverse order.
struct CommandHub {
  TempDir state;
  std::shared_ptr<HubContext> ctx;

  // The config is written before the context is built from the same folder, so the context finds
  // the routers in place when it starts.
  explicit CommandHub(std::vector<RouterConfig> routers = {}) {
    HubConfig config;
    config.routers = std::move(routers);
    if (!save_hub_config(state.path(), config)) throw std::runtime_error("hub.json could not be written");
    init_log_file(state.path());
    ctx = build_hub_context(state.path(), "https://cloud.invalid");
  }
  // Runs one command as member u-1. A body given as a JSON string is sent as it stands, which lets
  // a test send text that is not valid JSON; any other value is serialised first.
  Reply call(const json& body, std::string role = "owner") {
    const MemberIdentity member{"u-1", std::move(role)};
    const auto reply = run(run_router_command(*ctx, member, body.is_string() ? body.get<std::string>() : body.dump()));
    // The last argument turns parse exceptions off, so a reply that is not JSON gives a discarded
    // value instead of ending the test with a throw.
    return {reply.status, json::parse(reply.body, nullptr, false), reply.body};
  }
  // Reads hub.json anew on each call, so the tests check what was really saved and not something
  // held in memory.
  std::vector<RouterConfig> routers() { return load_hub_config(state.path()).routers; }
  // The log path is asked for without naming a hub, so when two hubs exist in one test both of
  // these read the same file.
  std::string log() { return testing_support::read_file(*log_file_path()); }
};

// Its address and password fit the fake's usual setup, so commands on it succeed unless a test
// changes one side.
RouterConfig stored_cradlepoint() {
  RouterConfig router;
  router.id = "r1";
  router.vendor = "cradlepoint";
  router.name = "Mast";
  router.host = "127.0.0.1";
  router.port = cradlepoint_port;
  router.password = "secret";
  return router;
}

// The blanks round the id and host are there on purpose: a successful add has to store them
// trimmed.
json add_body() {
  return {
      {"action", "add"}, {"id", " r1 "}, {"host", " 127.0.0.1 "}, {"port", cradlepoint_port}, {"password", "secret"}};
}

// Checks who may do what, and that the role is looked at before the action word is judged: the
// same empty action gives 403 to a control member and 422 to a co-owner.
TEST(RouterCommands, GatesComeBeforeTheBody) {
  CommandHub hub({stored_cradlepoint()});
  // No fake is set up for these rows, since each is refused before a router would be contacted.
  const struct {
    std::string role;
    std::string action;
    int status;
    std::string error;
  } cases[] = {
      {"monitor", "read", 403, "reading a router needs control access or above"},
      {"monitor", "Refresh", 403, "reading a router needs control access or above"},
      {"monitor", "add", 403, "managing a router needs a co-owner or the owner"},
      {"control", "reboot", 403, "managing a router needs a co-owner or the owner"},
      {"control", "", 403, "managing a router needs a co-owner or the owner"},
      {"admin", "remove", 403, "managing a router needs a co-owner or the owner"},
      {"coowner", "", 422, "unknown action ''"},
      {"coowner", " Dance ", 422, "unknown action 'dance'"},
      {"control", "nothing", 403, "managing a router needs a co-owner or the owner"},
  };
  for (const auto& c : cases) {
    const auto reply = hub.call({{"action", c.action}, {"id", "r1"}}, c.role);
    EXPECT_EQ(reply.status, c.status) << c.role << " " << c.action;
    EXPECT_EQ(reply.body["error"], c.error) << c.role << " " << c.action;
  }
  cradlepoint().setup({{"data", cradlepoint_data()}});
  // The counterpart to the refusals: control may refresh, and the word is accepted with blanks and
  // a capital letter.
  const auto refreshed = hub.call({{"action", " Refresh "}, {"id", "r1"}}, "control");
  EXPECT_EQ(refreshed.status, 200) << refreshed.text;

  // Three ways to fail parsing: no text at all, an array where an object is needed, and a port of
  // 70000, which does not fit in 16 bits. The owner role rules out a 403 as the cause.
  for (const std::string body : {"", "[1]", R"({"action":"add","port":70000})"}) {
    const auto reply = hub.call(json(body));
    EXPECT_EQ(reply.status, 422) << body;
    EXPECT_TRUE(reply.body["error"].get<std::string>().starts_with("invalid JSON body: ")) << body;
  }
}

// Follows a router from an empty hub to a stored record, then updates it. The first request leaves
// out vendor and name to show where their defaults come from.
TEST(RouterCommands, AddIdentifiesTheRouterThenStoresIt) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  CommandHub hub;
  const auto added = hub.call(add_body());
  ASSERT_EQ(added.status, 200) << added.text;
  EXPECT_EQ(added.body["id"], "r1");
  EXPECT_EQ(added.body["vendor"], "cradlepoint") << "no vendor: a Cradlepoint";
  EXPECT_EQ(added.body["name"], "IBR900") << "no name: the model";
  EXPECT_EQ(added.body["hasPassword"], true);
  EXPECT_EQ(added.body["state"]["probe"]["model"], "IBR900");
  EXPECT_EQ(added.body["gpsSupported"], "yes");
  // The password must not appear anywhere in the reply, so the raw text is searched and not just
  // the known members.
  EXPECT_EQ(added.text.find("secret"), std::string::npos);
  ASSERT_EQ(hub.routers().size(), 1u);
  EXPECT_EQ(hub.routers()[0].password, "secret");
  EXPECT_NE(hub.log().find("routers: cradlepoint 'IBR900' at 127.0.0.1 added (gps off)"), std::string::npos);
  // An add wakes the poll. Taking the signal here also uses it up.
  EXPECT_TRUE(hub.ctx->router_wake.try_take());

  // An update keeps the stored password when none is sent, and keeps its place.
  const auto updated = hub.call({{"action", "add"}, {"id", "r1"}, {"name", "Mast"}, {"password", ""}});
  ASSERT_EQ(updated.status, 200) << updated.text;
  // The update sent only a name and an empty password. Host and port therefore stayed as stored,
  // the router did not count as moved, and the stored password could be used.
  EXPECT_EQ(hub.routers()[0].name, "Mast");
  EXPECT_EQ(hub.routers()[0].password, "secret");
  EXPECT_NE(hub.log().find("routers: cradlepoint 'Mast' at 127.0.0.1 updated (gps off)"), std::string::npos);
}

// Goes through the refusals in the order add_router checks them, then makes sure that none of them
// left a trace in the config or the readings.
TEST(RouterCommands, AddRefusals) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  CommandHub hub({stored_cradlepoint()});
  // Works on its own copy of the body, so each row overrides a few members without affecting the
  // next.
  const auto with = [](json body, std::initializer_list<std::pair<const char*, json>> members) {
    for (const auto& [name, value] : members) body[name] = value;
    return body;
  };
  const struct {
    json body;
    int status;
    std::string error;
  } cases[] = {
      {with(add_body(), {{"id", "  "}}), 422, "id is required"},
      {with(add_body(), {{"id", "new"}, {"vendor", " Teltonika "}}), 422,
       "this hub cannot manage a 'teltonika' router yet"},
      {with(add_body(), {{"id", "new"}, {"host", " "}}), 422, "host is required"},
      {with(add_body(), {{"id", "new"}, {"password", ""}}), 422, "the router's admin password is required"},
      // A stored password is never sent to an address the member chose without it.
      {{{"action", "add"}, {"id", "r1"}, {"port", silent_port}}, 422, "the router's admin password is required"},
      {{{"action", "add"}, {"id", "r1"}, {"vendor", "peplink"}}, 422, "the router's admin password is required"},
      {with(add_body(), {{"gpsEnabled", true}}), 422, "gpsDevId (the ovi_gps_… record) is required when gpsEnabled"},
      {with(add_body(), {{"id", "new"}, {"port", silent_port}}), 502,
       "the router could not be reached at that address"},
      {with(add_body(), {{"id", "new"}, {"password", "wrong"}}), 502,
       "the router refused the sign-in — check the admin username and password"},
  };
  // All rows share one hub, so a row that wrongly stored something would show up in the comparison
  // after the loop.
  for (const auto& c : cases) {
    const auto reply = hub.call(c.body);
    EXPECT_EQ(reply.status, c.status) << c.body.dump();
    EXPECT_EQ(reply.body["error"], c.error) << c.body.dump();
  }
  // Compares whole records, which also catches a refused update that altered a field of r1.
  EXPECT_EQ(hub.routers(), std::vector<RouterConfig>{stored_cradlepoint()}) << "nothing was stored";
  // Readings are changed only after a save, so none may exist yet. The context is passed as a
  // parameter and not captured, so the coroutine does not depend on the lambda object staying
  // alive.
  EXPECT_TRUE(run([](HubContext& c) -> asio::awaitable<bool> {
    co_return (co_await c.router_readings.read())->empty();
  }(*hub.ctx)));

  // A dish needs no password, and keeps none.
  auto dish = hub.call({{"action", "add"},
                        {"id", "d1"},
                        {"vendor", "starlink"},
                        {"host", "127.0.0.1"},
                        {"port", silent_port},
                        {"username", "x"},
                        {"password", "y"}});
  // A 502 and not a 422 shows that the request passed the password check and failed only on
  // reaching the silent port.
  EXPECT_EQ(dish.status, 502);
  EXPECT_TRUE(dish.body["error"].get<std::string>().starts_with("the dish")) << dish.text;
}

// Shows that missing knowledge about GPS does not block an add: only a definite no from the
// router, together with gpsEnabled in the request, gives 422.
TEST(RouterCommands, AddRefusesGpsOnARouterWithoutIt) {
  auto data = cradlepoint_data();
  // Without this entry the fake has no position to give, so support comes out as "unknown" instead
  // of "yes".
  data.erase("/api/status/gps");
  cradlepoint().setup({{"data", data}});
  CommandHub hub;
  // A Cradlepoint that cannot answer its position is "unknown", never "no": GPS may be turned on.
  auto body = add_body();
  body["gpsEnabled"] = true;
  body["gpsDevId"] = " ovi_gps_r1 ";
  const auto added = hub.call(body);
  ASSERT_EQ(added.status, 200) << added.text;
  EXPECT_EQ(hub.routers()[0].gpsDevId, "ovi_gps_r1");
  EXPECT_EQ(added.body["gpsSupported"], "unknown");
  bool switched = false;
  // Looks through the recorded requests for the write itself, because add_router only logs a
  // failed switch and would answer 200 either way.
  for (const auto& r : cradlepoint().requests()) switched |= r["method"] == "PUT" && r["body"] == "data=true";
  EXPECT_TRUE(switched) << "the GPS was switched on";
}

// Covers trying a router without storing it, reading a stored one now, and removing it, including
// how a failed refresh is reported.
TEST(RouterCommands, RemoveProbeAndRefresh) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  CommandHub hub({stored_cradlepoint()});
  const auto probe =
      hub.call({{"action", "probe"}, {"host", "127.0.0.1"}, {"port", cradlepoint_port}, {"password", "secret"}});
  ASSERT_EQ(probe.status, 200) << probe.text;
  // Nine characters, enough for the opening brace, the name "probe" and its colon, so this pins
  // down that probe is the first member.
  EXPECT_EQ(probe.text.substr(0, 9), R"({"probe":)");
  EXPECT_EQ(probe.body["probe"]["model"], "IBR900");
  EXPECT_EQ(probe.body["wan"]["wan"], "lte");
  EXPECT_EQ(probe.body["gpsEnabled"], false);
  EXPECT_EQ(probe.body["gpsSupported"], "yes");
  EXPECT_EQ(probe.body["capabilities"].size(), 8u);
  EXPECT_FALSE(probe.body.contains("dish"));
  // A blank vendor was sent, so the default is not used; the host "h" is never contacted, because
  // the vendor is checked first.
  EXPECT_EQ(hub.call({{"action", "probe"}, {"vendor", "  "}, {"host", "h"}}).body["error"],
            "this hub cannot manage a '' router yet");
  EXPECT_EQ(hub.call({{"action", "probe"}}).body["error"], "host is required");

  // Refresh answers with the new reading, here the LTE uplink from the fake's data, and a good
  // read wakes the poll.
  const auto refreshed = hub.call({{"action", "refresh"}, {"id", "r1"}}, "control");
  ASSERT_EQ(refreshed.status, 200) << refreshed.text;
  EXPECT_EQ(refreshed.body["state"]["wan"]["wan"], "lte");
  EXPECT_TRUE(hub.ctx->router_wake.try_take());

  // The same record moved to the silent port, in a hub of its own so that its wake signal is
  // separate from the first hub's.
  auto away = stored_cradlepoint();
  away.id = "r2";
  away.port = silent_port;
  CommandHub other({away});
  const auto unreachable = other.call({{"action", "refresh"}, {"id", "r2"}});
  // The command itself worked, so the status is 200 and the failure to reach the router is found
  // in the state.
  ASSERT_EQ(unreachable.status, 200);
  EXPECT_EQ(unreachable.body["state"]["error"], "the router could not be reached at that address");
  EXPECT_FALSE(other.ctx->router_wake.try_take()) << "a failed read does not wake the poll";

  EXPECT_EQ(hub.call({{"action", "remove"}, {"id", "nope"}}).status, 404);
  const auto removed = hub.call({{"action", "remove"}, {"id", " r1 "}});
  EXPECT_EQ(removed.text, R"({"ok":true})");
  EXPECT_TRUE(hub.routers().empty());
  EXPECT_NE(hub.log().find("routers: r1 removed"), std::string::npos);
  // Once removed, the id is unknown to the other actions too, which shows that they read the
  // config anew.
  EXPECT_EQ(hub.call({{"action", "refresh"}, {"id", "r1"}}).body["error"], "no managed router with that id");
}

// Checks both sides of the size limit, the hiding of secrets, and which failures count as the
// member's (422) or the router's (502).
TEST(RouterCommands, RawReadIsGuardedAndCapped) {
  CommandHub hub({stored_cradlepoint()});
  // {"v":"xxx…"} of exactly the limit, and one byte more.
  const std::string exact(router_read_limit - 8, 'x');
  cradlepoint().setup({{"data",
                        {{"/api/status/exact", {{"v", exact}}},
                         {"/api/status/over", {{"v", exact + "x"}}},
                         {"/api/status/secret", {{"wpapsk", "hunter2"}, {"ssid", "boat"}}}}}});
  // Sent by a control member, the lowest role used here that may read. The path comes back
  // trimmed.
  const auto ok = hub.call({{"action", "read"}, {"id", "r1"}, {"path", " /api/status/exact "}}, "control");
  ASSERT_EQ(ok.status, 200) << ok.text.substr(0, 200);
  EXPECT_EQ(ok.body["path"], "/api/status/exact");
  // Members are written in sorted order, so "data" precedes "path" although the code sets the path
  // first.
  EXPECT_EQ(ok.text.substr(0, 9), R"({"data":{)");
  const auto over = hub.call({{"action", "read"}, {"id", "r1"}, {"path", "/api/status/over"}});
  EXPECT_EQ(over.status, 502);
  EXPECT_EQ(over.body["error"], "that path answers 262145 bytes — ask for a narrower one (limit 262144)");
  const auto masked = hub.call({{"action", "read"}, {"id", "r1"}, {"path", "/api/status/secret"}});
  // The password value must be gone from the text, so masking has to happen before the reply is
  // built.
  EXPECT_EQ(masked.text.find("hunter2"), std::string::npos) << masked.text;
  const auto refused = hub.call({{"action", "read"}, {"id", "r1"}, {"path", "/etc/passwd"}});
  // This path is turned down by the path check, whereas the next one is well formed but unknown to
  // the fake, and so becomes a 502.
  EXPECT_EQ(refused.status, 422) << refused.text;
  const auto missing = hub.call({{"action", "read"}, {"id", "r1"}, {"path", "/api/status/none"}});
  EXPECT_EQ(missing.status, 502) << missing.text;
}

// Runs the owner's actions one after another on the same stored router, so later steps see what
// earlier ones saved.
TEST(RouterCommands, RebootGpsApnAndPassword) {
  cradlepoint().setup({{"data", cradlepoint_data()}});
  auto stored = stored_cradlepoint();
  // Stored beforehand so that the first gps call below may leave the id out.
  stored.gpsDevId = "ovi_gps_r1";
  CommandHub hub({stored});

  EXPECT_EQ(hub.call({{"action", "reboot"}, {"id", "r1"}}).text, R"({"ok":true})");
  EXPECT_NE(hub.log().find("routers: 127.0.0.1 - reboot requested by u-1"), std::string::npos);

  // No gpsEnabled is sent, and that alone means on.
  const auto gps = hub.call({{"action", "gps"}, {"id", "r1"}});
  EXPECT_EQ(gps.text, R"({"gpsEnabled":true,"ok":true})");
  EXPECT_TRUE(hub.routers()[0].gpsEnabled);
  EXPECT_NE(hub.log().find("routers: 127.0.0.1 - GPS switched on"), std::string::npos);
  // The blank id overrides the stored one instead of falling back to it, so the request is refused
  // and the setting stays as it was.
  EXPECT_EQ(hub.call({{"action", "gps"}, {"id", "r1"}, {"gpsDevId", "  "}}).body["error"],
            "gpsDevId (the ovi_gps_… record) is required when gpsEnabled");
  // Switching off needs no device id.
  EXPECT_EQ(hub.call({{"action", "gps"}, {"id", "r1"}, {"gpsEnabled", false}}).text,
            R"({"gpsEnabled":false,"ok":true})");

  // Without a mode the action only reads. The router's "default" is shown as "auto".
  EXPECT_EQ(hub.call({{"action", "apn"}, {"id", "r1"}}).text, R"({"mode":"auto"})");
  EXPECT_EQ(hub.call({{"action", "apn"}, {"id", "r1"}, {"mode", "sideways"}}).body["error"],
            "mode must be auto or manual");
  // The mode is accepted despite its blanks and capital, so the refusal is about the missing name.
  EXPECT_EQ(hub.call({{"action", "apn"}, {"id", "r1"}, {"mode", " Manual "}}).body["error"],
            "an APN name is required for manual mode");
  // The reply comes from reading the router again after the write, so it shows that the fake
  // received the trimmed name.
  const auto manual = hub.call({{"action", "apn"}, {"id", "r1"}, {"mode", "manual"}, {"apn", " harbour.net "}});
  EXPECT_EQ(manual.text, R"({"mode":"manual","apn":"harbour.net"})") << manual.text;

  EXPECT_EQ(hub.call({{"action", "password"}, {"id", "r1"}}).body["error"], "password is required");
  // The fake now accepts only "n3w", as if the password had been changed on the router itself. The
  // hub still holds "secret".
  cradlepoint().setup({{"data", cradlepoint_data()}, {"password", "n3w"}});
  const auto wrong = hub.call({{"action", "password"}, {"id", "r1"}, {"password", "guess"}});
  EXPECT_EQ(wrong.status, 502);
  // A password the router refused must not replace the stored one.
  EXPECT_EQ(hub.routers()[0].password, "secret");
  EXPECT_EQ(hub.call({{"action", "password"}, {"id", "r1"}, {"password", "n3w"}}).text, R"({"ok":true})");
  EXPECT_EQ(hub.routers()[0].password, "n3w");
}

// The vendor's missing abilities are reported as 422 with advice, before the action is tried.
TEST(RouterCommands, VendorsRefuseWhatTheyCannotDo) {
  peplink().setup({});
  auto pep = stored_cradlepoint();
  pep.vendor = "peplink";
  pep.port = peplink().https_port();
  CommandHub hub({pep});
  // Only the actions this vendor lacks are listed; each must end with the same closing advice.
  for (const auto* action : {"read", "apn", "reboot"}) {
    const auto reply = hub.call({{"action", action}, {"id", "r1"}});
    EXPECT_EQ(reply.status, 422) << action;
    EXPECT_TRUE(reply.body["error"].get<std::string>().ends_with("use the device's own app or admin pages"))
        << reply.text;
  }
}

// Runs two commands on one record at the same time. Each loads the config again under the lock and
// changes only its own members, so both changes must survive in whichever order they finish.
TEST(RouterCommands, ConcurrentAddAndPasswordBothLand) {
  cradlepoint().setup({{"data", cradlepoint_data()}, {"password", "n3w"}});
  auto stored = stored_cradlepoint();
  // Set to the password the fake accepts, so the add can sign in whether or not the other command
  // has finished.
  stored.password = "n3w";
  CommandHub hub({stored});
  asio::io_context io;
  ApiReply added, changed;
  const MemberIdentity owner{"u-1", "owner"};
  // Sends name and pollSecs only, while the other command sends the sign-in, so the two changes do
  // not overlap and a lost one is easy to spot.
  const std::string add = json{{"action", "add"}, {"id", "r1"}, {"name", "Bow"}, {"pollSecs", 60}}.dump();
  const std::string password =
      json{{"action", "password"}, {"id", "r1"}, {"password", "n3w"}, {"username", " admin "}}.dump();
  // The lambda captures by reference, which holds because io.run below returns only after both
  // commands are done, while these locals still exist.
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { added = co_await run_router_command(*hub.ctx, owner, add); },
      asio::detached);
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { changed = co_await run_router_command(*hub.ctx, owner, password); },
      asio::detached);
  io.run();
  EXPECT_EQ(added.status, 200) << added.body;
  EXPECT_EQ(changed.status, 200) << changed.body;
  const auto routers = hub.routers();
  ASSERT_EQ(routers.size(), 1u);
  EXPECT_EQ(routers[0].name, "Bow");
  EXPECT_EQ(routers[0].pollSecs, 60u);
  // Fails if the add saved the record it loaded at its start after the password command had
  // written the user name.
  EXPECT_EQ(routers[0].username, "admin");
}

// --- certificate pins ---

const json peplink_data = json::parse(R"({
  "/api/status.wan.connection": {"order": [1], "1": {"name": "WAN", "type": "ethernet", "statusLed": "green",
                                                   "message": "Connected", "ip": "192.168.1.5"}},
  "/api/info.firmware": {"1": {"version": "8.4.1", "inUse": true}}
})");

// Takes the fake's port at run time. Only the name can vary, so two of these share one address and
// hence one pin.
RouterConfig stored_peplink(std::string name = "Pep") {
  RouterConfig router;
  router.id = "r1";
  router.vendor = "peplink";
  router.name = std::move(name);
  router.host = "127.0.0.1";
  router.port = peplink().https_port();
  router.password = "secret";
  return router;
}

// Pins are filed by address, host and port, and not by router id.
std::string pin_key() {
  return "127.0.0.1:" + std::to_string(peplink().https_port());
}

// Whether the fake router was sent the admin password since its last setup.
bool password_sent() {
  for (const auto& request : peplink().requests()) {
    // Searches each request body for the password text, so it works only while the fake is set up
    // to be given "secret".
    if (request["body"].get<std::string>().find("secret") != std::string::npos) return true;
  }
  return false;
}

// What the pins file holds for the fake's address: its key, "damaged", or none.
std::optional<std::string> pinned(const std::filesystem::path& base) {
  std::string text;
  try {
    // Throws when the file is absent, which is reported as no pin.
    text = testing_support::read_file(router_pins_path(base));
  } catch (...) {
    return std::nullopt;
  }
  const auto file = json::parse(text, nullptr, false);
  // A file of zero bytes also ends here: it does not parse, so it reads as damaged and not as
  // empty.
  if (!file.is_object()) return "damaged";
  if (!file.contains(pin_key())) return std::nullopt;
  return file[pin_key()].get<std::string>();
}

// Makes a new poller for a single pass, so nothing held inside a poller carries over to the next
// call.
void poll_once(HubContext& ctx) {
  RouterPoller poller(ctx, *make_router_http_client(5s), [](std::string_view) {});
  run(poller.pass());
}

// Runs each state of the pins file against the poll, an add with the password and an add without
// it, and checks both whether the password was sent and what the file holds afterwards.
TEST(RouterPins, ThePinsFileDecidesWhereThePasswordGoes) {
  const std::string right = peplink().certificate().spki_sha256;
  // As long as a SHA-256 in hex, but not the fake's key, so it stands for a pin that does not
  // match.
  const std::string other(64, 'b');
  enum class Caller { poll, add_with_password, add_without_password };
  // What one caller should cause: whether the password reaches the router, and what pinned()
  // reports afterwards.
  struct Expect {
    bool sent;
    std::optional<std::string> pin;
  };
  // In the row "another key", the poll and the add without a password must send nothing and leave
  // the wrong pin, while the add with a password goes through and replaces it with the right one.
  const struct Case {
    const char* name;
    std::optional<std::string> file;  // none: absent
    Expect poll, add_with, add_without;
  } cases[] = {
      // Trust on first use: the first sign-in the router accepts pins its key.
      {"absent", std::nullopt, {true, right}, {true, right}, {true, right}},
      {"no pins", "{}", {true, right}, {true, right}, {true, right}},
      // A file that cannot be read trusts nothing until a member enters the password again.
      {"zero bytes", "", {false, "damaged"}, {true, right}, {false, "damaged"}},
      {"damaged", "{damaged", {false, "damaged"}, {true, right}, {false, "damaged"}},
      {"another key", json{{pin_key(), other}}.dump(), {false, other}, {true, right}, {false, other}},
      {"the right key", json{{pin_key(), right}}.dump(), {true, right}, {true, right}, {true, right}},
  };
  for (const auto& c : cases) {
    for (const Caller caller : {Caller::poll, Caller::add_with_password, Caller::add_without_password}) {
      // An add with a password is tested as a new router. The other two need a stored record, as
      // that is where their password comes from.
      const bool stored = caller != Caller::add_with_password;
      CommandHub hub(stored ? std::vector<RouterConfig>{stored_peplink()} : std::vector<RouterConfig>{});
      // Written before the first contact; the row without a file leaves the path absent, which is
      // a different case from an empty file.
      if (c.file) testing_support::write_file(router_pins_path(hub.state.path()), *c.file);
      // Also clears the recorded requests, so password_sent speaks only of this one run.
      peplink().setup({{"data", peplink_data}});
      const Expect& want = caller == Caller::poll                ? c.poll
                           : caller == Caller::add_with_password ? c.add_with
                                                                 : c.add_without;
      const std::string label = std::string(c.name) + " / " +
                                (caller == Caller::poll                ? "poll"
                                 : caller == Caller::add_with_password ? "add with password"
                                                                       : "add without password");
      if (caller == Caller::poll) {
        poll_once(*hub.ctx);
      } else {
        json body = {{"action", "add"}, {"id", "r1"}, {"name", "Bow"}};
        // Without these members the request only renames the stored router, at the same address,
        // so the stored password is used and the pin decides.
        if (caller == Caller::add_with_password) {
          body.update(
              {{"vendor", "peplink"}, {"host", "127.0.0.1"}, {"port", peplink().https_port()}, {"password", "secret"}});
        }
        const auto reply = hub.call(body);
        // A key that does not fit fails in the first contact with the router, so the add ends with
        // 502.
        EXPECT_EQ(reply.status, want.sent ? 200 : 502) << label << " " << reply.text;
      }
      EXPECT_EQ(password_sent(), want.sent) << label;
      EXPECT_EQ(pinned(hub.state.path()), want.pin) << label;
    }
  }
}

// Covers a sign-in that works while its key cannot be written: commands must store nothing, and
// the poll must not keep sending the password to a router it cannot pin.
TEST(RouterPins, AKeyThatCannotBeKeptKeepsNothingAndStopsTheNextSignIn) {
  const std::string right = peplink().certificate().spki_sha256;
  CommandHub hub({stored_peplink()});
  // The pins file cannot be written while a folder stands where its new version goes.
  const auto obstacle = router_pins_path(hub.state.path()).string() + ".tmp";
  std::filesystem::create_directories(obstacle + "/x");

  // The fake accepts the new password, so the 500 below can only come from keeping the key and not
  // from the sign-in.
  peplink().setup({{"data", peplink_data}, {"password", "n3w"}});
  const auto changed = hub.call({{"action", "password"}, {"id", "r1"}, {"password", "n3w"}});
  EXPECT_EQ(changed.status, 500) << changed.text;
  EXPECT_TRUE(changed.body["error"].get<std::string>().starts_with("could not keep the router's certificate: "));
  // The pin is tried before the save, so the old password is still in hub.json.
  EXPECT_EQ(hub.routers().at(0).password, "secret") << "the new password is not kept";

  peplink().setup({{"data", peplink_data}});
  // The same failure for a new router under another id: its sign-in is accepted, yet the record
  // must not be stored.
  const auto added = hub.call({{"action", "add"},
                               {"id", "r2"},
                               {"vendor", "peplink"},
                               {"host", "127.0.0.1"},
                               {"port", peplink().https_port()},
                               {"password", "secret"}});
  EXPECT_EQ(added.status, 500) << added.text;
  EXPECT_EQ(hub.routers().size(), 1u) << "the router is not added";

  // The poll signs in once (trust on first use), cannot pin, and then sends nothing more.
  peplink().setup({{"data", peplink_data}});
  poll_once(*hub.ctx);
  EXPECT_TRUE(password_sent());
  // Clears the requests of the first pass, so what is recorded next belongs to the second pass
  // alone.
  peplink().setup({{"data", peplink_data}});
  // A different poller on the same context, so the stop cannot depend on something the first
  // poller remembered.
  RouterPoller poller(*hub.ctx, *make_router_http_client(5s), [](std::string_view) {});
  run(poller.pass());
  // Not one request may arrive, not even one without the password.
  EXPECT_TRUE(peplink().requests().empty());
  const auto reading = run([](HubContext& c) -> asio::awaitable<std::optional<RouterReading>> {
    auto readings = co_await c.router_readings.read();
    co_return readings->at("r1");
  }(*hub.ctx));
  // The reason for the silence has to be visible in the reading, where members see the router's
  // state.
  ASSERT_TRUE(reading && reading->error);
  EXPECT_TRUE(reading->error->starts_with("the hub could not keep this router's certificate (")) << *reading->error;
  EXPECT_EQ(pinned(hub.state.path()), std::nullopt);

  // Once the file can be written, the key seen then is pinned before anything is sent again.
  std::filesystem::remove_all(obstacle);
  peplink().setup({{"data", peplink_data}});
  poll_once(*hub.ctx);
  EXPECT_TRUE(password_sent());
  // The poll recovers by itself once the write succeeds; no member had to enter the password
  // again.
  EXPECT_EQ(pinned(hub.state.path()), right);
}

// Two routers under different ids share one address, so the pin may go only when the second of
// them is removed.
TEST(RouterPins, RemovingARouterForgetsItsPinOnlyWithTheLastRouterAtThatAddress) {
  auto twin = stored_peplink("Twin");
  twin.id = "r2";
  CommandHub hub({stored_peplink(), twin});
  const std::string right = peplink().certificate().spki_sha256;
  // Written straight into the file, so the test needs no sign-in.
  ASSERT_TRUE(save_router_pin(hub.state.path(), pin_key(), right));
  EXPECT_EQ(hub.call({{"action", "remove"}, {"id", "r1"}}).status, 200);
  // When r1 goes, r2 is still in the list handed to forget_router_pin, so the shared pin has to
  // stay.
  EXPECT_EQ(pinned(hub.state.path()), right) << "r2 is still trusted with it";
  EXPECT_EQ(hub.call({{"action", "remove"}, {"id", "r2"}}).status, 200);
  EXPECT_EQ(pinned(hub.state.path()), std::nullopt);
}

}  // namespace
}  // namespace hub
