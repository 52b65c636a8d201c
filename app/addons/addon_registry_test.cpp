#include "app/addons/addon_registry.hpp"

#include <gtest/gtest.h>

#include "app/addons/app_addons.hpp"
#include "app/addons/event_addon.hpp"
#include "testing/asset_fixture.hpp"

namespace app {
namespace {

using json = nlohmann::json;

// Keeps emitted events in order instead of delivering them, so a test sees what the event add-on
// passed on, a null payload included.
struct RecordingApp : AppHandle {
  std::vector<std::pair<std::string, json>> events;
  void emit(std::string_view event, json payload) override { events.emplace_back(event, std::move(payload)); }
};

// Stores callback ids and messages in the order of delivery; nothing runs in a page.
struct RecordingPage : PageChannel {
  std::vector<std::pair<std::uint64_t, json>> calls;
  void call_back(std::uint64_t id, json message) override { calls.emplace_back(id, std::move(message)); }
};

// Member order matters: `context` is built from `assets`, and `host` refers to `context` and
// `runtime`. `registry` comes last, so it is destroyed first, while what its add-ons were given
// still exists.
class Registry : public ::testing::Test {
 protected:
  testing_support::AssetFixture assets{{{"/index.html", "x"}}};
  AppContext context = build_app_context(assets.provider());
  AppRuntime runtime{1, 1};
  std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  AddonHost host{context, runtime, app, page};
  AddonRegistry registry;

  // The answer of one call, as the page gets it.
  std::string call(std::string name, json args = json::object()) {
    // Filled through a reference to this local, so the helper suits only commands that answer
    // before `dispatch` returns. One that stays silent gives "no answer", which no JSON answer can
    // equal, since a JSON string would carry quotes.
    std::optional<Answer> answer;
    registry.dispatch(NativeCall{std::move(name), std::move(args), app, [&](Answer a) { answer = std::move(a); }});
    return answer ? answer_json(*answer) : "no answer";
  }
};

// Fails in `initialize`, so the registry never keeps it and its `handle` is not reached.
class Failing : public Addon {
 public:
  Failing() : Addon("updater") {}
  std::expected<void, std::string> initialize(const AddonHost&) override {
    return std::unexpected(std::string("the settings entry `updater` is not an object"));
  }
  bool handle(std::string_view, NativeCall&) override { return false; }
};

// Returns the arguments unchanged, which shows that they arrive at the add-on intact. Its script
// is a fixed text that the script test can search for.
class Echo : public Addon {
 public:
  Echo() : Addon("echo") {}
  bool handle(std::string_view command, NativeCall& call) override {
    if (command != "say") return false;
    call.respond(std::get<json>(call.args));
    return true;
  }
  std::string page_script() const override { return "window.echo = 1;"; }
};

TEST_F(Registry, KeepsTheRegistrationOrderAndRefusesADuplicate) {
  // The factories share one signature, so they fit in a braced list, and each pass makes a new
  // add-on.
  for (auto make : {make_oauth_addon, make_shell_addon, make_http_addon, make_notification_addon, make_os_addon,
                    make_updater_addon, make_process_addon}) {
    ASSERT_TRUE(registry.add(make(), host));
  }
  EXPECT_EQ(registry.names(),
            (std::vector<std::string>{"oauth", "shell", "http", "notification", "os", "updater", "process"}));
  auto again = registry.add(make_http_addon(), host);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "the add-on http is already registered");
  // The refused duplicate neither replaced the first "http" nor was appended.
  EXPECT_EQ(registry.names().size(), 7u);
}

TEST_F(Registry, AnAddonThatCannotStartStaysOutAndIsNamed) {
  auto result = registry.add(std::make_unique<Failing>(), host);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "the add-on updater could not start: the settings entry `updater` is not an object");
  EXPECT_TRUE(registry.names().empty());
  // The failed add-on leaves no trace: its key answers just like a name that was never registered.
  EXPECT_EQ(call("plugin:updater|check"), R"("Command plugin:updater|check not found")");
}

TEST_F(Registry, UnknownAddonsCommandsAndShellsAnswerNotFoundWithTheWholeName) {
  ASSERT_TRUE(registry.add(make_shell_addon(), host));
  ASSERT_TRUE(registry.add(std::make_unique<Echo>(), host));
  // Proves that Echo is reachable, so the refusals below come from the names and not from a broken
  // set-up.
  EXPECT_EQ(call("plugin:echo|say", {{"a", 1}}), R"({"a":1})");
  // The cases stop at different points: a registered add-on without the command, an add-on that
  // does not exist, and a key with no bar, which does not parse. "Echo" differs from "echo" only
  // in case and is not found, as names are compared exactly.
  const std::pair<const char*, const char*> cases[] = {
      {"plugin:shell|execute", R"("Command plugin:shell|execute not found")"},
      {"plugin:echo|shout", R"("Command plugin:echo|shout not found")"},
      {"plugin:nope|x", R"("Command plugin:nope|x not found")"},
      {"plugin:echo", R"("Command plugin:echo not found")"},
      {"plugin:Echo|say", R"("Command plugin:Echo|say not found")"},
  };
  for (auto [name, expected] : cases) EXPECT_EQ(call(name), expected) << name;
}

TEST_F(Registry, CollectsPageScriptsAndTellsEveryAddonThePageIsGone) {
  auto listeners = std::make_shared<EventListeners>();
  ASSERT_TRUE(registry.add(std::make_unique<EventAddon>(listeners), host));
  ASSERT_TRUE(registry.add(std::make_unique<Echo>(), host));
  ASSERT_TRUE(registry.add(make_os_addon(), host));
  auto scripts = registry.page_scripts();
  EXPECT_NE(scripts.find("window.echo = 1;"), std::string::npos);
  EXPECT_NE(scripts.find("__OVIK_OS__"), std::string::npos);
  EXPECT_NE(scripts.find("\"arch\""), std::string::npos);
  // Echo was added before the OS add-on, so its script must come first; the event add-on has no
  // script of its own.
  EXPECT_LT(scripts.find("window.echo"), scripts.find("__OVIK_OS__"));

  // The first listener of a new `EventListeners` gets id 1. `target` is sent along, but `listen`
  // reads only the event and the handler.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "flood-alarm"}, {"handler", 7}, {"target", {{"kind", "Any"}}}}),
            "1");
  registry.page_gone();
  // The test and the add-on share `listeners`, so the cleared list can be seen from here.
  EXPECT_TRUE(listeners->of("flood-alarm").empty());
}

// Stands in for the HTTP add-on: answers the URL its scope admits.
class ScopedFetch : public Addon {
 public:
  ScopedFetch() : Addon("http") {}
  // Refuses everything, so an answer to "fetch" proves that the registry called `handle_granted`
  // with the pass.
  bool handle(std::string_view, NativeCall&) override { return false; }
  bool handle_granted(std::string_view command, NativeCall& call, const GatePass& pass) override {
    if (command != "fetch") return false;
    auto url = CallArgs(call).text("url");
    if (!url) {
      call.respond(std::unexpected(url.error()));
    } else if (auto in_scope = check_url_scope(pass, *url); !in_scope) {
      call.respond(std::unexpected(in_scope.error()));
    } else {
      // Answers with the URL itself and sends nothing, so the test needs no network.
      call.respond(*url);
    }
    return true;
  }
};

// The gate runs before the add-on is looked up, and the two sentences tell the stages apart.
// "plugin:nowhere|x" is not granted and answers "not allowed", although no such add-on exists;
// "plugin:window|title" is granted, passes the gate and only then answers "not found".
TEST_F(Registry, TheGateLetsThroughOnlyWhatTheTableGrantsToTheAppsOwnPage) {
  registry.guard_with(context.command_permissions);
  ASSERT_TRUE(registry.add(make_os_addon(), host));
  ASSERT_TRUE(registry.add(std::make_unique<ScopedFetch>(), host));
  ASSERT_TRUE(registry.add(std::make_unique<EventAddon>(std::make_shared<EventListeners>()), host));
  const CallSource app_page{"main", "main", "app://localhost/index.html"};
  // The app's own page in another window, so a refusal can only be due to the window or web view.
  const CallSource other_window{"second", "second", "app://localhost/index.html"};
  const CallSource remote{"main", "main", "https://example.org/"};
  // Its host begins with the app's own, so comparing only the start of the URL would wrongly take
  // it for the app's page.
  const CallSource lookalike{"main", "main", "app://localhost.evil/index.html"};
  struct Case {
    const char* name;
    json args;
    CallSource source;
    // Null where the value depends on the machine, as the architecture does; then only success is
    // checked.
    const char* answer;
  };
  const Case cases[] = {
      {"plugin:http|fetch", {{"url", "https://example.org/a"}}, app_page, R"("https://example.org/a")"},
      {"plugin:http|fetch",
       {{"url", "http://example.org/a"}},
       app_page,
       R"("url not allowed on the configured scope: http://example.org/a")"},
      {"plugin:event|listen", {{"event", "x"}, {"handler", 1}}, app_page, "1"},
      // Granted, but no add-on of ours answers it.
      {"plugin:os|arch", json::object(), app_page, nullptr},
      {"plugin:window|title", json::object(), app_page, R"("Command plugin:window|title not found")"},
      // Offered by the add-on's manifest but never granted.
      {"plugin:os|hostname", json::object(), app_page, R"("Command plugin:os|hostname not allowed by ACL")"},
      {"plugin:window|close", json::object(), app_page, R"("Command plugin:window|close not allowed by ACL")"},
      {"plugin:nowhere|x", json::object(), app_page, R"("Command plugin:nowhere|x not allowed by ACL")"},
      {"plugin:http|shout", json::object(), app_page, R"("Command plugin:http|shout not allowed by ACL")"},
      {"plugin:HTTP|fetch",
       {{"url", "https://a.example/"}},
       app_page,
       R"("Command plugin:HTTP|fetch not allowed by ACL")"},
      {"plugin:http|fetch",
       {{"url", "https://a.example/"}},
       other_window,
       R"("Command plugin:http|fetch not allowed by ACL")"},
      {"plugin:http|fetch",
       {{"url", "https://a.example/"}},
       remote,
       R"("Command plugin:http|fetch not allowed by ACL")"},
      {"plugin:event|listen",
       {{"event", "x"}, {"handler", 1}},
       lookalike,
       R"("Command plugin:event|listen not allowed by ACL")"},
  };
  for (const auto& c : cases) {
    // Declared inside the loop, so a case that gets no answer cannot pass on the answer of the
    // case before.
    std::optional<Answer> answer;
    registry.dispatch(NativeCall{c.name, c.args, app, [&](Answer a) { answer = std::move(a); }}, c.source);
    ASSERT_TRUE(answer) << c.name;
    if (!c.answer) {
      EXPECT_TRUE(answer->has_value()) << c.name;
      continue;
    }
    EXPECT_EQ(answer_json(*answer), c.answer) << c.name << " from " << c.source.window << " " << c.source.page;
  }
}

// Only the first bar divides the key; a later one stays in the command. A name without the prefix,
// or with the prefix but no bar, gives nothing.
TEST(ParseAddonKey, SplitsAtTheFirstBar) {
  auto key = parse_addon_key("plugin:http|fetch|x");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->addon, "http");
  EXPECT_EQ(key->command, "fetch|x");
  EXPECT_FALSE(parse_addon_key("hub_service_status"));
  EXPECT_FALSE(parse_addon_key("plugin:http"));
}

// Keeps its own pointer to the listeners the add-on uses, so a test can register through a page
// call and then deliver directly, as native code would.
class Events : public Registry {
 protected:
  std::shared_ptr<EventListeners> listeners = std::make_shared<EventListeners>();
  // A fatal failure in `SetUp` keeps the test body from running, so the tests below can count on
  // the add-on being there.
  void SetUp() override { ASSERT_TRUE(registry.add(std::make_unique<EventAddon>(listeners), host)); }
};

TEST_F(Events, AListenerReceivesEveryEventOfItsNameUntilItUnlistens) {
  EXPECT_EQ(call("plugin:event|listen", {{"event", "nmea-data"}, {"handler", 11}}), "1");
  EXPECT_EQ(call("plugin:event|listen", {{"event", "nmea-data"}, {"handler", 12}}), "2");
  // Ids run on across event names, so the first "flood-alarm" listener gets 3 and not 1.
  EXPECT_EQ(call("plugin:event|listen", {{"event", "flood-alarm"}, {"handler", 13}}), "3");
  listeners->deliver("nmea-data", {{"id", "a"}, {"text", "$GP"}}, *page);
  ASSERT_EQ(page->calls.size(), 2u);
  EXPECT_EQ(page->calls[0].first, 11u);
  // The message carries the listener's id, 1, while the callback is addressed by the handler, 11.
  EXPECT_EQ(page->calls[0].second,
            (json{{"event", "nmea-data"}, {"id", 1}, {"payload", {{"id", "a"}, {"text", "$GP"}}}}));
  EXPECT_EQ(page->calls[1].first, 12u);

  EXPECT_EQ(call("plugin:event|unlisten", {{"event", "nmea-data"}, {"eventId", 1}}), "null");
  // Cleared so that the count below covers only the second delivery, which must reach handler 12
  // alone.
  page->calls.clear();
  listeners->deliver("nmea-data", nullptr, *page);
  ASSERT_EQ(page->calls.size(), 1u);
  EXPECT_EQ(page->calls[0].first, 12u);
}

// `emit` without a payload passes on null. `emit_to` gives the app handle the same kind of event,
// and its target does not appear in it.
TEST_F(Events, EmitGoesThroughTheAppHandle) {
  EXPECT_EQ(call("plugin:event|emit", {{"event", "flood-alarm"}}), "null");
  EXPECT_EQ(call("plugin:event|emit_to", {{"event", "x"}, {"payload", {1, 2}}, {"target", "main"}}), "null");
  ASSERT_EQ(app->events.size(), 2u);
  EXPECT_EQ(app->events[0], (std::pair<std::string, json>{"flood-alarm", nullptr}));
  EXPECT_EQ(app->events[1], (std::pair<std::string, json>{"x", {1, 2}}));
}

// Covers a missing key, a forbidden character in the event name and a value of the wrong type: the
// text "1" is not converted to the number 1. An unknown command gets the registry's not-found
// sentence instead.
TEST_F(Events, BadArgumentsAnswerTheirSentence) {
  EXPECT_EQ(
      call("plugin:event|listen", {{"handler", 1}}),
      R"("invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required key event")");
  EXPECT_EQ(
      call("plugin:event|listen", {{"event", "no spaces"}, {"handler", 1}}),
      R"("invalid args `event` for command `plugin:event|listen`: Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.")");
  EXPECT_EQ(
      call("plugin:event|unlisten", {{"event", "a"}, {"eventId", "1"}}),
      R"("invalid args `eventId` for command `plugin:event|unlisten`: invalid type: string \"1\", expected u64")");
  EXPECT_EQ(call("plugin:event|shout"), R"("Command plugin:event|shout not found")");
  // A name shaped like a URL is valid because ":" and "/" are among the permitted characters.
  EXPECT_TRUE(valid_event_name("oauth://url"));
}

}  // namespace
}  // namespace app
