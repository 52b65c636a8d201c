// The shell on a virtual display (run inside gui-session): a real window and web view serving a
// small front end of the test's own from the app's origin, driven through the page.

#include "app/shell/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/addons/app_addons.hpp"
#include "testing/asset_fixture.hpp"

namespace app {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;

// The page records what the policy blocked before any inline script of its own can run.
constexpr std::string_view page_script = R"js(
window.violations = [];
document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
window.errors = [];
window.addEventListener('error', (e) => window.errors.push(String(e.message)));
)js";

constexpr std::string_view index_page = R"html(<!doctype html>
<html><head>
<style nonce="__OVIK_STYLE_NONCE__">body { margin: 0 }</style>
<script src="/app.js"></script>
<script>window.inlineRan = true;</script>
</head><body>
<a id="web" href="https://example.org/page">web</a>
<a id="blank" href="https://example.org/new" target="_blank">blank</a>
<iframe id="inner" src="/frame.html"></iframe>
</body></html>)html";

constexpr std::string_view escape_page = R"html(<!doctype html>
<html><body>
<a id="web" href="https://example.org/page">web</a>
<a id="blank" href="https://example.org/new" target="_blank">blank</a>
<iframe id="inner"></iframe>
<script src="/escape.js"></script>
</body></html>)html";

constexpr std::string_view escape_script = R"js(
document.getElementById('web').click();
document.getElementById('blank').click();
window.open('https://example.org/popup');
document.getElementById('inner').src = 'https://example.org/framed';
setTimeout(() => {
  location.href = 'file:///etc/passwd';
  setTimeout(() => { location.href = 'https://example.org/away'; window.escapesTried = true; }, 50);
}, 50);
)js";

// Waits for `done` while the main loop turns; the limit is far above the normal case.
bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = 60s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    if (!done()) std::this_thread::sleep_for(1ms);
  }
  return true;
}

class ShellTest : public ::testing::Test {
 protected:
  testing_support::AssetFixture assets{{
      {"/index.html", std::string(index_page)},
      {"/app.js", std::string(page_script)},
      {"/frame.html", "<!doctype html><p>frame</p>"},
      {"/escape.html", std::string(escape_page)},
      {"/escape.js", std::string(escape_script)},
  }};
  std::unique_ptr<Shell> shell;
  std::mutex mutex;
  std::vector<std::string> opened;
  std::vector<Responder> kept;  // answers given later, from another thread
  bool loaded = false;

  void SetUp() override {
    ShellBuilder builder;
    builder.addon(make_os_addon())
        .addon(make_shell_addon())
        .command_handler([this](NativeCall call) { return command(std::move(call)); })
        .opener([this](std::string_view url) {
          std::lock_guard lock(mutex);
          opened.emplace_back(url);
        });
    auto built = builder.build(build_app_context(assets.provider()));
    ASSERT_TRUE(built) << built.error();
    shell = std::move(*built);
    ASSERT_TRUE(shell->start());
    g_signal_connect(shell->web_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer self) {
                       if (e == WEBKIT_LOAD_FINISHED) static_cast<ShellTest*>(self)->loaded = true;
                     }),
                     this);
    ASSERT_TRUE(pump_until([&] { return loaded; }));
  }

  void TearDown() override { shell.reset(); }

  // The test's own commands.
  bool command(NativeCall call) {
    if (call.name == "echo") {
      call.respond(std::get<json>(call.args));
    } else if (call.name == "fail") {
      call.respond(std::unexpected(std::string("the router refused the sign-in — check the password")));
    } else if (call.name == "later") {
      // Answered from another thread, after the call has returned.
      std::thread([respond = call.respond] { respond(json{{"late", true}}); }).detach();
    } else if (call.name == "twice") {
      call.respond(1);
      call.respond(2);
    } else if (call.name == "drop") {
      // Claimed but never answered: the page still hears of it.
    } else {
      return false;
    }
    return true;
  }

  // The value of an async function body run in the page, as JSON.
  json eval(const std::string& body) {
    struct Result {
      bool done = false;
      std::string json_text, error;
    } result;
    webkit_web_view_call_async_javascript_function(
        shell->web_view(), ("return JSON.stringify(await (async () => {" + body + "})());").c_str(), -1, nullptr,
        nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* res, gpointer data) {
          auto* r = static_cast<Result*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), res, &error);
          if (value) {
            char* text = jsc_value_to_string(value);
            r->json_text = text;
            g_free(text);
            g_object_unref(value);
          } else {
            r->error = error ? error->message : "failed";
            if (error) g_error_free(error);
          }
          r->done = true;
        },
        &result);
    EXPECT_TRUE(pump_until([&] { return result.done; }));
    if (!result.error.empty()) {
      ADD_FAILURE() << body << ": " << result.error;
      return nullptr;
    }
    return result.json_text == "undefined" ? json() : json::parse(result.json_text);
  }

  // How the page sees one call: {ok: value} or {err: what it rejected with, type: its type}.
  json invoke(const std::string& name, const json& args = json::object()) {
    return eval("try { return {ok: await window.__OVIK_SHELL__.invoke(" + json(name).dump() + ", " + args.dump() +
                ")}; } catch (e) { return {err: e, type: typeof e}; }");
  }
};

TEST_F(ShellTest, ACallResolvesWithItsAnswerOrRejectsWithItsPlainSentence) {
  EXPECT_EQ(invoke("echo", {{"a", 1}, {"b", "x"}}), (json{{"ok", {{"a", 1}, {"b", "x"}}}}));
  EXPECT_EQ(invoke("fail"), (json{{"err", "the router refused the sign-in — check the password"}, {"type", "string"}}));
  EXPECT_EQ(invoke("no_such_command"), (json{{"err", "Command no_such_command not found"}, {"type", "string"}}));
  // The shell add-on hands the address to the same opener as the window's links.
  EXPECT_EQ(invoke("plugin:shell|open", {{"path", "https://example.org"}}), (json{{"ok", nullptr}}));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.org"});
  }
  // The permission gate first: a key it does not grant is refused, one it grants but no add-on
  // answers is not found.
  EXPECT_EQ(invoke("plugin:nothing|here"),
            (json{{"err", "Command plugin:nothing|here not allowed by ACL"}, {"type", "string"}}));
  EXPECT_EQ(invoke("plugin:window|set_title", {{"value", "x"}}),
            (json{{"err", "Command plugin:window|set_title not allowed by ACL"}, {"type", "string"}}));
  EXPECT_EQ(invoke("plugin:window|title"),
            (json{{"err", "Command plugin:window|title not found"}, {"type", "string"}}));
}

TEST_F(ShellTest, AnswersMayComeLaterFromAnotherThreadAndOnlyTheFirstCounts) {
  EXPECT_EQ(invoke("later"), (json{{"ok", {{"late", true}}}}));
  EXPECT_EQ(invoke("twice"), (json{{"ok", 1}}));
  EXPECT_EQ(invoke("drop"), (json{{"err", "Command drop ended without an answer"}, {"type", "string"}}));
}

TEST_F(ShellTest, ANativeEventFromAnyThreadReachesThePagesListener) {
  eval(R"js(
    window.received = [];
    const handler = window.__OVIK_SHELL__.registerCallback((m) => window.received.push(m));
    window.listenerId = await window.__OVIK_SHELL__.invoke('plugin:event|listen',
        {event: 'flood-alarm', target: {kind: 'Any'}, handler});
    return null;)js");
  auto app = shell->app().handle();
  std::thread([app] {
    app->emit("flood-alarm", nullptr);
    app->emit("nmea-data", {{"id", "a"}, {"text", "$GPGGA"}});  // nobody listens to this one
    app->emit("flood-alarm", {{"vid", "v1"}});
  }).join();
  ASSERT_TRUE(pump_until([&] { return eval("return window.received.length;") == 2; }));
  auto received = eval("return window.received;");
  auto id = eval("return window.listenerId;");
  EXPECT_EQ(received[0], (json{{"event", "flood-alarm"}, {"id", id}, {"payload", nullptr}}));
  EXPECT_EQ(received[1]["payload"], (json{{"vid", "v1"}}));

  // After unlisten nothing more arrives.
  eval(
      "await window.__OVIK_SHELL__.invoke('plugin:event|unlisten', {event: 'flood-alarm', eventId: "
      "window.listenerId}); return null;");
  app->emit("flood-alarm", nullptr);
  EXPECT_EQ(invoke("echo", {{"flush", true}})["ok"]["flush"], true);
  pump_until([] { return false; }, 1s);
  EXPECT_EQ(eval("return window.received.length;"), 2);
}

TEST_F(ShellTest, ThePageHasTheShellsGlobalsInASecureContext) {
  EXPECT_EQ(eval("return window.__OVIK_DESKTOP__;"), true);
  EXPECT_EQ(eval("return typeof window.__OVIK_OS__.arch === 'string' && window.__OVIK_OS__.arch.length > 0;"), true);
  EXPECT_EQ(eval("return Object.isFrozen(window.__OVIK_SHELL__);"), true);
  EXPECT_EQ(eval("window.__OVIK_SHELL__ = null; return window.__OVIK_SHELL__ !== null;"), true);
  EXPECT_EQ(eval("return window.isSecureContext && typeof crypto.subtle.digest === 'function';"), true);
  EXPECT_EQ(eval("return location.href;"), "app://localhost/index.html");
}

TEST_F(ShellTest, TheBridgeIsInTheTopFrameOnly) {
  EXPECT_EQ(eval(R"js(
    const frame = document.getElementById('inner');
    if (!frame.contentDocument || frame.contentDocument.readyState !== 'complete')
      await new Promise((r) => frame.addEventListener('load', r, {once: true}));
    return [frame.contentWindow.location.pathname, typeof frame.contentWindow.__OVIK_SHELL__,
            typeof frame.contentWindow.__OVIK_DESKTOP__];)js"),
            (json{"/frame.html", "undefined", "undefined"}));
  // A frame that writes to the message handler itself, without the bridge's token, is refused
  // before anything runs; so is a made-up token from the top frame.
  EXPECT_EQ(eval(R"js(
    const frame = document.getElementById('inner');
    const handler = frame.contentWindow.webkit.messageHandlers.ovik;
    const tries = [handler.postMessage(JSON.stringify({command: 'echo', args: {a: 1}})),
                   window.webkit.messageHandlers.ovik.postMessage(
                       JSON.stringify({token: 'guess', command: 'plugin:os|arch', args: {}}))];
    return Promise.all(tries.map((p) => p.then((v) => 'answered ' + v, (e) => e.message)));)js"),
            (json{"Command echo not allowed by ACL", "Command plugin:os|arch not allowed by ACL"}));
}

TEST_F(ShellTest, ThePagePlaysSoundWithoutAClickFirst) {
  // An alarm still active after a reload must sound before anyone touches the window. The context
  // starts as the engine gets round to it; a page that may not play waits until eval's limit.
  EXPECT_EQ(eval(R"js(
    const context = new AudioContext();
    if (context.state !== 'running') await context.resume();
    const state = context.state;
    await context.close();
    return state;)js"),
            "running");
  auto* policies = webkit_web_view_get_website_policies(shell->web_view());
  EXPECT_EQ(webkit_website_policies_get_autoplay_policy(policies), WEBKIT_AUTOPLAY_ALLOW);
}

TEST_F(ShellTest, ThePolicyBlocksAnInlineScriptItDoesNotHash) {
  EXPECT_EQ(eval("return window.inlineRan === undefined;"), true);
  EXPECT_EQ(eval("return window.violations.some((d) => d.startsWith('script-src'));"), true);
  EXPECT_EQ(eval("return window.errors;"), json::array());
  // The inline style carries its nonce and applies.
  EXPECT_EQ(eval("return getComputedStyle(document.body).marginTop;"), "0px");
}

TEST_F(ShellTest, ResponsesCarryTheirTypeAndThePagesTheirPolicy) {
  auto headers = eval(R"js(
    const page = await fetch('/');
    const script = await fetch('/app.js?v=1');
    const route = await fetch('/settings/boats');
    return {page: [page.status, page.headers.get('content-type'), page.headers.get('content-security-policy')],
            script: [script.status, script.headers.get('content-type'), script.headers.get('content-security-policy')],
            route: [route.status, (await route.text()).includes('inlineRan')]};)js");
  EXPECT_EQ(headers["page"][0], 200);
  EXPECT_EQ(headers["page"][1], "text/html");
  EXPECT_NE(headers["page"][2].get<std::string>().find("script-src 'self' 'sha256-"), std::string::npos);
  EXPECT_EQ(headers["script"], (json{200, "text/javascript", nullptr}));
  EXPECT_EQ(headers["route"], (json{200, true}));
}

TEST_F(ShellTest, APageScriptCannotLeaveTheAppsOrigin) {
  // The page's own scripts, with no person's gesture behind them: a click on a link, on a link
  // with a target, a window, a frame sent elsewhere, a location change. None leaves, and none
  // reaches the desktop's opener.
  webkit_web_view_load_uri(shell->web_view(), "app://localhost/escape.html");
  ASSERT_TRUE(pump_until([&] { return eval("return window.escapesTried === true;") == true; }));
  EXPECT_EQ(invoke("echo", {{"after", 1}})["ok"]["after"], 1);
  pump_until([] { return false; }, 2s);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(shell->web_view())), "app://localhost/escape.html");
  EXPECT_EQ(eval("return [location.href, document.getElementById('inner').contentWindow.location.href];"),
            (json{"app://localhost/escape.html", "about:blank"}));
  std::lock_guard lock(mutex);
  EXPECT_TRUE(opened.empty()) << ::testing::PrintToString(opened);
}

TEST_F(ShellTest, ALinkAPersonFollowsToTheWebGoesToTheOpenerNeverTheTopFrame) {
  // Script run from the shell's side counts as the person's gesture, as a click does.
  eval(R"js(
    document.getElementById('web').click();
    document.getElementById('blank').click();
    window.open('mailto:crew@example.org');
    return null;)js");
  ASSERT_TRUE(pump_until([&] {
    std::lock_guard lock(mutex);
    return opened.size() == 3;
  }));
  EXPECT_EQ(eval("return location.href;"), "app://localhost/index.html");
  std::lock_guard lock(mutex);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/page", "https://example.org/new",
                                              "mailto:crew@example.org"}));
}

TEST_F(ShellTest, TheWindowIsTheConfiguredOne) {
  auto* window = shell->window();
  ASSERT_NE(window, nullptr);
  EXPECT_STREQ(gtk_window_get_title(window), "Saltwhistler");
  int width = 0, height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(std::pair(width, height), std::pair(800, 600));
  EXPECT_TRUE(gtk_window_get_resizable(window));
  EXPECT_TRUE(gtk_window_get_decorated(window));
  EXPECT_TRUE(gtk_window_get_deletable(window));
  EXPECT_FALSE(gtk_window_get_skip_taskbar_hint(window));
  EXPECT_FALSE(gtk_window_is_maximized(window));
  auto* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 16);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window)));
}

}  // namespace
}  // namespace app
