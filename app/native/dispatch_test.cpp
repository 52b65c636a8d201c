/*
 * Drives the dispatcher through its public call and checks the command table, the two lanes, the
 * answers and the argument errors. The dispatching tests send calls made by Answers::call, whose
 * responder files name, answer and thread under a mutex; they then block in wait_for until enough
 * answers have come and read the list under the same mutex. The fixture serves the app's own
 * table, while the lane test brings a small table with a body that it can hold and release.
 * Payloads are mostly chosen so that a body fails on its arguments instead of starting work.
 */
#include "app/native/dispatch.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/native/built_in_settings.hpp"
#include "app/native/command_table.hpp"
#include "testing/test_install_root.hpp"

namespace app::native {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Collects the answers of many calls, with the thread each arrived on.
struct Answers {
  // One answer as it arrived; the list keeps them in order of arrival, not in the order of the
  // calls.
  struct Got {
    std::string name;
    Answer answer;
    std::thread::id thread;
  };
  // Guards the list, which worker threads fill while the test thread reads it.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Got> got;

  NativeCall call(std::string name, CallPayload args = json::object()) {
    // The responder keeps a pointer to this object, so a test waits for the answers to its calls
    // before the object goes. It has its own copy of the name because the call that carried it may
    // be gone by then.
    return NativeCall{name, std::move(args), nullptr, [this, name](Answer a) {
                        const std::lock_guard lock(mutex);
                        // Responders run on the thread that produced the answer, so the id taken
                        // here tells which worker ran the body.
                        got.push_back({name, std::move(a), std::this_thread::get_id()});
                        arrived.notify_all();
                      }};
  }
  bool wait_for(std::size_t n) {
    std::unique_lock lock(mutex);
    // Answers that came before the wait count too, since the condition is checked first. It asks
    // for at least n, so one answer too many does not hang the test but has to be caught by a
    // check of the size. After 60 s without enough answers the result is false.
    return arrived.wait_for(lock, 60s, [&] { return got.size() >= n; });
  }
};

struct DispatcherTest : ::testing::Test {
  // Nothing a body could start or ask is there: no program on PATH, no system bus.
  void SetUp() override {
    // The final 1 replaces a value that is already set; with 0 the machine's own PATH would stay
    // in force.
    setenv("PATH", "/nonexistent", 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
  }
  // Declared before the dispatcher, which keeps a reference to it: members are destroyed in
  // reverse order, so the dispatcher joins its workers while the run time still exists.
  AppRuntime runtime{2, 2};
  Dispatcher dispatcher{runtime};
  Answers answers;
};

TEST(CommandTable, HoldsTheThirtyNamesEachOnce) {
  const std::set<std::string_view> expected = {"hub_service_install",
                                               "hub_service_status",
                                               "hub_service_start",
                                               "hub_service_stop",
                                               "hub_service_set_auto_start",
                                               "hub_service_remove",
                                               "local_ipv4s",
                                               "get_local_ip",
                                               "default_gateways",
                                               "open_os_location_settings",
                                               "macos_current_position",
                                               "read_nmea",
                                               "start_nmea_listener",
                                               "stop_nmea_listener",
                                               "discover_gateway",
                                               "discover_via_mdns",
                                               "discover_via_subnet_scan",
                                               "raw_linktap_post",
                                               "discover_shelly",
                                               "lan_http_request",
                                               "lan_https_request",
                                               "sw_os_probe",
                                               "sw_os_flash",
                                               "enroll_sw_os_hub_lite",
                                               "set_hub_lite_gps_device",
                                               "list_router_serial_ports",
                                               "setup_usb_gps",
                                               "apply_lockdown",
                                               "read_lockdown",
                                               "trust_router_host_key"};
  // A repeated name makes insert return false and is reported by name. The comparison afterwards
  // then finds both missing and extra names, which a count of 30 alone would not.
  std::set<std::string_view> names;
  for (const auto& row : command_table()) EXPECT_TRUE(names.insert(row.name).second) << row.name;
  EXPECT_EQ(names, expected);

  // Twelve run inline, nine are the router tools', the rest are tasks.
  std::map<Runs, int> by_kind;
  // Counts the rows by how they run. The three numbers checked below add up to the whole table, 12
  // + 9 + 9 = 30, so a row moved from one kind to another breaks two of them.
  for (const auto& row : command_table()) ++by_kind[row.runs];
  EXPECT_EQ(by_kind[Runs::inline_body], 12);
  EXPECT_EQ(by_kind[Runs::router], 9);
  EXPECT_EQ(by_kind[Runs::task], 9);

  // Of the inline ones, those that change the hub's service wait for each other.
  std::set<std::string_view> service_lane;
  // The lane is looked at for inline rows only, because the dispatcher reads it for no other kind.
  for (const auto& row : command_table()) {
    if (row.runs == Runs::inline_body && row.lane == Lane::service) service_lane.insert(row.name);
  }
  // Five of the six hub_service commands. hub_service_status is left out on purpose of the check:
  // it must stay in the quick lane, where a waiting install cannot delay it.
  EXPECT_EQ(service_lane, (std::set<std::string_view>{"hub_service_install", "hub_service_start", "hub_service_stop",
                                                      "hub_service_set_auto_start", "hub_service_remove"}));
}

// Bodies for a table of the dispatcher's own: a service command that holds its lane until the
// test lets it go, and two that answer at once.
struct Held {
  // Guards both flags. They are not set back after use, so this state serves a single test in a
  // process.
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  bool running = false;
};
// At namespace scope because a body receives nothing but its call and so has no other way to reach
// the test's state.
Held held;

Answer held_service(const NativeCall&) {
  std::unique_lock lock(held.mutex);
  // Tells the test that the worker is now inside this body, which a successful dispatch alone does
  // not show.
  held.running = true;
  held.changed.notify_all();
  // The wait gives the mutex up, so the test can take it to set the flag. The condition also
  // covers a release that came before the wait began.
  held.changed.wait(lock, [] { return held.released; });
  return "held done";
}
Answer quick_body(const NativeCall& call) {
  // Answers the call's own name, so that the test can tell which call an answer belongs to.
  return call.name;
}

// Two rows in each lane, enough to show order within a lane and independence between them. The
// table has static storage, as the dispatcher keeps only a view of it. Being a different table
// from the app's, it is searched through the lookup that takes rows.
constexpr CommandRow lanes_table[] = {
    {"prompting_install", Runs::inline_body, held_service, nullptr, Lane::service},
    {"service_status", Runs::inline_body, quick_body, nullptr, Lane::quick},
    {"listener_start", Runs::inline_body, quick_body, nullptr, Lane::quick},
    {"service_stop", Runs::inline_body, quick_body, nullptr, Lane::service},
};

// The held command occupies the one service thread. The quick commands must get past it, and the
// second service command must not.
TEST(DispatcherLanes, QuickCommandsAnswerWhileAServiceCommandWaitsAndServiceCommandsQueueBehindIt) {
  AppRuntime runtime{1, 1};
  Dispatcher dispatcher{runtime, lanes_table};
  Answers answers;
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("prompting_install")));
  {
    std::unique_lock lock(held.mutex);
    // From here on the service thread is known to be occupied, so the two answers expected next
    // can only come from the other lane.
    ASSERT_TRUE(held.changed.wait_for(lock, 60s, [] { return held.running; }));
  }
  // Sent before both quick commands and still expected last, which shows that the lane decides and
  // not the order of sending.
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("service_stop")));
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("service_status")));
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("listener_start")));
  ASSERT_TRUE(answers.wait_for(2));
  {
    const std::lock_guard lock(answers.mutex);
    // An exact count, since wait_for would also accept more than two. A third answer here would
    // mean that service_stop had overtaken the held command.
    ASSERT_EQ(answers.got.size(), 2u) << "the service lane is still held";
    // One thread serves the quick lane, so its two answers come in the order in which they were
    // sent.
    EXPECT_EQ(answers.got[0].name, "service_status");
    EXPECT_EQ(answers.got[1].name, "listener_start");
  }
  {
    const std::lock_guard lock(held.mutex);
    // Changed under the mutex, so that the body cannot miss the notification between testing the
    // flag and going to sleep.
    held.released = true;
    held.changed.notify_all();
  }
  ASSERT_TRUE(answers.wait_for(4));
  const std::lock_guard lock(answers.mutex);
  // The queued service_stop starts only after the held body has returned and its answer was given,
  // which fixes the order of the last two entries.
  EXPECT_EQ(answers.got[2].name, "prompting_install");
  EXPECT_EQ(answers.got[3].name, "service_stop");
  // answer_json gives JSON text, so the expected string includes its quotation marks.
  EXPECT_EQ(answer_json(answers.got[3].answer), R"("service_stop")");
}

TEST_F(DispatcherTest, EveryCommandIsHandledAndAnsweredExactlyOnce) {
  // Calls whose bodies would reach out (the service, a LAN, a router, a program) fail on their
  // arguments here, or answer at once without touching anything outside.
  const bool private_root = testing_support::install_root_is_private(hub_install_root());
  // Counts the calls really sent. Without a private root the two skipped commands are not in it,
  // and waiting for the size of the whole table would run into the time limit.
  std::size_t n = 0;
  for (const auto& row : command_table()) {
    // The helper would install or remove below the machine's own root.
    if (!private_root && (row.name == "hub_service_install" || row.name == "hub_service_remove")) continue;
    // A payload of one byte cannot supply a named argument, so a body that reads one fails there.
    // Commands without arguments ignore it.
    ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call(std::string(row.name), std::vector<std::uint8_t>{1})))
        << row.name;
    ++n;
  }
  ASSERT_TRUE(answers.wait_for(n));
  std::this_thread::sleep_for(100ms);  // a second answer would arrive late; none must
  const std::lock_guard lock(answers.mutex);
  // The size finds an extra answer, and the set below finds a name that came twice. Together they
  // also rule out that a double answer hides a missing one.
  EXPECT_EQ(answers.got.size(), n);
  std::set<std::string> answered;
  for (const auto& g : answers.got) EXPECT_TRUE(answered.insert(g.name).second) << g.name << " answered twice";
}

TEST_F(DispatcherTest, OtherNamesAreNotHandledAndGetNoAnswer) {
  // Near misses: another case, a letter short, a trailing space, nothing at all, the beginning of
  // a longer name, a known name with something before it, and a plugin's command. The lookup has
  // to match whole names exactly.
  for (const char* name : {"Hub_service_status", "hub_service_statu", "hub_service_status ", "", "local_ipv",
                           "x_hub_service_set_auto_start", "plugin:http|fetch"}) {
    EXPECT_FALSE(dispatcher.dispatch_ipc_command(answers.call(name))) << name;
  }
  // A known command follows the seven refused ones. When its answer is the only entry, none of the
  // others has been answered up to then.
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("macos_current_position")));
  ASSERT_TRUE(answers.wait_for(1));
  const std::lock_guard lock(answers.mutex);
  ASSERT_EQ(answers.got.size(), 1u);
  EXPECT_EQ(answers.got[0].name, "macos_current_position");
}

TEST_F(DispatcherTest, InlineCommandsRunInOrderOnOneWorkerThatIsNotTheCallers) {
  // All in the quick lane. One name comes three times between two others, so a swap with a
  // neighbour shows up as a difference in the list.
  const std::vector<std::string> names = {"stop_nmea_listener", "open_os_location_settings", "stop_nmea_listener",
                                          "start_nmea_listener", "stop_nmea_listener"};
  // A bytes payload: bodies that read arguments fail at once, so nothing starts.
  for (const auto& name : names) {
    ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call(name, std::vector<std::uint8_t>{1})));
  }
  ASSERT_TRUE(answers.wait_for(names.size()));
  const std::lock_guard lock(answers.mutex);
  std::set<std::thread::id> threads;
  // Compares position by position, because order of arrival is what is tested. The thread ids go
  // into a set, which ends with one element only if the same worker served all five calls.
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(answers.got[i].name, names[i]) << "in the order called";
    threads.insert(answers.got[i].thread);
  }
  EXPECT_EQ(threads.size(), 1u);
  // If the bodies ran inside dispatch_ipc_command, the single id would be the test's own.
  EXPECT_FALSE(threads.contains(std::this_thread::get_id()));
}

TEST_F(DispatcherTest, TaskAndRouterCommandsAnswerAfterTheHandlerReturned) {
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("macos_current_position", json{{"any", 1}})));
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("sw_os_probe", json::object())));
  ASSERT_TRUE(answers.wait_for(2));
  const std::lock_guard lock(answers.mutex);
  // The two answers may come in either order, so each is recognised by its name and not by its
  // position.
  for (const auto& g : answers.got) {
    EXPECT_NE(g.thread, std::this_thread::get_id()) << g.name;
    // Both calls are expected to fail: the probe has been given no arguments, and the position has
    // no implementation here.
    EXPECT_FALSE(g.answer.has_value()) << g.name;
    if (g.name == "macos_current_position") {
      EXPECT_EQ(g.answer.error(), "Native location is only implemented on macOS.");
    }
  }
}

TEST_F(DispatcherTest, ArgumentsAreReadWithTheArgumentSentences) {
  // The expected texts are JSON. A failure is written as a JSON string, which is why the quotes
  // around yes appear with a backslash. The bytes { and } spell an empty object but are not parsed
  // as one: the answer names the bytes payload instead of a missing key.
  const struct {
    std::string name;
    CallPayload args;
    std::string answer;  // as the page receives it
  } cases[] = {
      {"hub_service_set_auto_start", json::object(),
       R"("invalid args `enabled` for command `hub_service_set_auto_start`: command hub_service_set_auto_start )"
       R"(missing required key enabled")"},
      {"hub_service_set_auto_start", json{{"enabled", "yes"}},
       R"("invalid args `enabled` for command `hub_service_set_auto_start`: invalid type: string \"yes\", expected )"
       R"(a boolean")"},
      {"hub_service_set_auto_start", json{{"enabled", nullptr}},
       R"("invalid args `enabled` for command `hub_service_set_auto_start`: invalid type: null, expected a boolean")"},
      {"hub_service_set_auto_start", std::vector<std::uint8_t>{'{', '}'},
       R"("invalid args `enabled` for command `hub_service_set_auto_start`: command hub_service_set_auto_start )"
       R"(expected a value for key enabled but the IPC call used a bytes payload")"},
      // Commands without arguments never fail on them, whatever the call carries.
      {"get_local_ip", std::vector<std::uint8_t>{1, 2}, R"("127.0.0.1")"},
      {"local_ipv4s", json{{"port", -1}}, R"(["10.77.0.1","10.77.0.2"])"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call(c.name, c.args)));
  }
  ASSERT_TRUE(answers.wait_for(std::size(cases)));
  const std::lock_guard lock(answers.mutex);
  // In order within a lane; the service commands and the quick ones answer side by side.
  std::vector<std::string> expected, got;
  // Name and answer are joined into one line, so that a single comparison covers both and the name
  // at the front still tells the lane.
  for (const auto& c : cases) expected.push_back(c.name + " " + c.answer);
  for (const auto& g : answers.got) got.push_back(g.name + " " + answer_json(g.answer));
  // Good enough for the cases above, where the only hub_service command is one of the service
  // lane. A case with hub_service_status would be sorted wrongly, since that one runs in the quick
  // lane.
  const auto lane_of = [](const std::string& line) { return line.starts_with("hub_service_"); };
  // Picks one lane's lines out of both lists; copy_if keeps their order. Four service answers are
  // compared in sequence, then two quick ones, however the lanes were interleaved on arrival.
  for (bool service : {true, false}) {
    std::vector<std::string> want, have;
    std::ranges::copy_if(expected, std::back_inserter(want), [&](const auto& l) { return lane_of(l) == service; });
    std::ranges::copy_if(got, std::back_inserter(have), [&](const auto& l) { return lane_of(l) == service; });
    EXPECT_EQ(have, want);
  }
}

TEST_F(DispatcherTest, EachCommandReadsItsArgumentsInOrderAndStopsAtTheFirstItCannotRead) {
  // Every call fails on an argument, so no body reaches out; the first argument that cannot be
  // read in the command's order is the one named.
  const auto sentence = [](std::string_view key, std::string_view command, std::string_view detail) {
    // Dumping the sentence as JSON adds the outer quotes and escapes inner ones, so the text 10110
    // in quotes comes out with backslashes, just as answer_json writes it.
    return json(fmt::format("invalid args `{}` for command `{}`: {}", key, command, detail)).dump();
  };
  // For host and read_nmea the detail reads: command read_nmea missing required key host.
  const auto missing = [&](std::string_view key, std::string_view command) {
    return sentence(key, command, fmt::format("command {} missing required key {}", command, key));
  };
  const auto bytes = [&](std::string_view key, std::string_view command) {
    return sentence(
        key, command,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command, key));
  };
  // Many cases hold two problems or a later valid key, to show the order of reading. With method 1
  // and headers 2 the method is named, so it is read first; with method null the reading goes on
  // to headers, so null passes for an optional argument. It does not for port, which is required.
  // The port 70000 is above 65535, the largest u16, while 10110 fits and lets the reading reach
  // protocol.
  const struct {
    std::string name;
    CallPayload args;
    std::string answer;
  } cases[] = {
      {"read_nmea", json::object(), missing("host", "read_nmea")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"protocol", "tcp"}}, missing("port", "read_nmea")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", 70000}},
       sentence("port", "read_nmea", "invalid value: integer `70000`, expected u16")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", -1}},
       sentence("port", "read_nmea", "invalid value: integer `-1`, expected u16")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", 22.5}},
       sentence("port", "read_nmea", "invalid type: floating point `22.5`, expected u16")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", nullptr}},
       sentence("port", "read_nmea", "invalid type: null, expected u16")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", 10110}, {"protocol", true}},
       sentence("protocol", "read_nmea", "invalid type: boolean `true`, expected a string")},
      {"read_nmea", json{{"host", "10.77.0.9"}, {"port", 10110}, {"protocol", "udp"}, {"timeoutMs", -5}},
       sentence("timeoutMs", "read_nmea", "invalid value: integer `-5`, expected u64")},
      {"start_nmea_listener", json{{"id", "gps"}, {"host", "10.77.0.9"}, {"port", "10110"}},
       sentence("port", "start_nmea_listener", "invalid type: string \"10110\", expected u16")},
      {"start_nmea_listener", json{{"host", "10.77.0.9"}}, missing("id", "start_nmea_listener")},
      {"stop_nmea_listener", std::vector<std::uint8_t>{'{', '}'}, bytes("id", "stop_nmea_listener")},
      {"discover_via_mdns", json::object(), missing("timeoutSecs", "discover_via_mdns")},
      {"discover_via_mdns", json{{"timeoutSecs", 1.5}},
       sentence("timeoutSecs", "discover_via_mdns", "invalid type: floating point `1.5`, expected u64")},
      {"discover_shelly", json{{"timeoutSecs", -3}},
       sentence("timeoutSecs", "discover_shelly", "invalid value: integer `-3`, expected u64")},
      {"raw_linktap_post", json{{"ip", "10.77.0.9"}, {"extra", 1}}, missing("payload", "raw_linktap_post")},
      {"raw_linktap_post", std::vector<std::uint8_t>{1}, bytes("ip", "raw_linktap_post")},
      {"lan_http_request", json{{"method", "GET"}}, missing("url", "lan_http_request")},
      {"lan_http_request", json{{"url", "http://10.77.0.9/"}, {"method", 1}, {"headers", 2}},
       sentence("method", "lan_http_request", "invalid type: integer `1`, expected a string")},
      {"lan_http_request", json{{"url", "http://10.77.0.9/"}, {"method", nullptr}, {"headers", {{"a", 1}}}},
       sentence("headers", "lan_http_request", "invalid type: integer `1`, expected a string")},
      {"lan_http_request", json{{"url", "http://10.77.0.9/"}, {"body", nullptr}, {"timeoutMs", "8000"}},
       sentence("timeoutMs", "lan_http_request", "invalid type: string \"8000\", expected u64")},
  };
  for (const auto& c : cases) ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call(c.name, c.args))) << c.name;
  ASSERT_TRUE(answers.wait_for(std::size(cases)));
  const std::lock_guard lock(answers.mutex);
  // Task commands answer in any order; each answer is matched to its call by its text.
  std::multiset<std::string> expected, got;
  for (const auto& c : cases) expected.insert(c.name + " " + c.answer);
  for (const auto& g : answers.got) got.insert(g.name + " " + answer_json(g.answer));
  EXPECT_EQ(got, expected);
}

TEST_F(DispatcherTest, TheStatusAnswersItsRecordEvenForABytesPayload) {
  ASSERT_TRUE(dispatcher.dispatch_ipc_command(answers.call("hub_service_status", std::vector<std::uint8_t>{7})));
  ASSERT_TRUE(answers.wait_for(1));
  const std::lock_guard lock(answers.mutex);
  // Stops the test on a failed answer and prints its error, before the record is looked at.
  ASSERT_TRUE(answers.got[0].answer) << answers.got[0].answer.error();
  // Only the beginning is compared; the fields after these two may hold anything.
  EXPECT_TRUE(answer_json(answers.got[0].answer).starts_with(R"({"supported":true,"installed":false,)"))
      << answer_json(answers.got[0].answer);
}

}  // namespace
}  // namespace app::native
