/*
 * Runs a one-window GTK program whose front end is a WebKit view served from the app's own assets.
 * A call from the page enters at receive(), is checked for its address and token, and goes through
 * dispatch() to the add-on registry or the command handler; the answer returns through a Responder
 * that posts to the main thread. Events travel the other way, through ShellAppHandle and
 * ShellPage::call_back(). Shell::Core holds the state they share. ShellBuilder::build() prepares
 * the web context before the add-ons, and Shell::start() makes the window after both.
 */
#include "app/shell/shell.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/addons/addon_registry.hpp"
#include "app/addons/desktop_open.hpp"
#include "app/addons/event_addon.hpp"
#include "app/addons/resource_table.hpp"
#include "app/base/app_identity.hpp"
#include "app/base/app_log.hpp"
#include "app/config/app_origin.hpp"
#include "app/config/asset_protocol.hpp"
#include "app/shell/main_thread.hpp"
#include "app/shell/navigation.hpp"
#include "app/shell/page_bridge.hpp"

namespace app {
namespace {

constexpr int exit_failure = 101;

// The page channel: callbacks are run on the main thread, in the page that is showing when the
// call was queued; one for a page that has been replaced since is dropped.
class ShellPage : public PageChannel {
 public:
  // Weak because the core owns this page object: a strong pointer back would keep both alive for
  // good.
  std::weak_ptr<Shell::Core> core;
  // Counts the pages committed in the view. The main thread raises it while other threads may read
  // it in call_back(), hence the atomic.
  std::atomic<std::uint64_t> generation{0};
  void call_back(std::uint64_t id, nlohmann::json message) override;
};

// Emits from any thread: the listeners are read under their lock, the delivery queued to the
// main thread.
class ShellAppHandle : public AppHandle {
 public:
  ShellAppHandle(std::shared_ptr<EventListeners> listeners, std::shared_ptr<ShellPage> page)
      : listeners_(std::move(listeners)), page_(std::move(page)) {}
  void emit(std::string_view event, nlohmann::json payload) override { listeners_->deliver(event, payload, *page_); }

 private:
  std::shared_ptr<EventListeners> listeners_;
  std::shared_ptr<ShellPage> page_;
};

// One call's way back to its promise in the page. Answered once; the reply is touched on the
// main thread only. A call whose every responder is gone unanswered gets a sentence, so that no
// promise of the page waits for ever.
struct ReplyState {
  WebKitScriptMessageReply* reply;
  JSCContext* context;
  std::string name;
  std::atomic<bool> answered{false};

  // Takes a reference of its own to both objects, since the answer may come long after WebKit's
  // signal handler has returned. The destructor gives them back.
  ReplyState(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  // The last responder may be dropped on any thread, so the WebKit calls are posted to the main
  // thread. The lambda copies the pointers, the flag and the name because this object is gone by
  // the time it runs. A queued answer holds the state itself, so the references cannot be released
  // before that answer has been sent.
  ~ReplyState() {
    post_to_main([r = reply, c = context, done = answered.load(), n = name] {
      if (!done)
        webkit_script_message_reply_return_error_message(r,
                                                         fmt::format("Command {} ended without an answer", n).c_str());
      webkit_script_message_reply_unref(r);
      g_object_unref(c);
    });
  }
};

// Copies of the responder share one state. When the last copy goes, ~ReplyState() runs and rejects
// the promise if nobody has answered.
Responder responder_for(std::shared_ptr<ReplyState> state) {
  return [state](Answer answer) {
    // exchange() returns the old value, so the first caller sees false and goes on, and a later
    // one sees true and returns. This settles a race between two threads as well as a plain second
    // call.
    if (state->answered.exchange(true)) return;
    post_to_main([state, answer = std::move(answer)] {
      if (answer) {
        JSCValue* value = jsc_value_new_string(state->context, answer_json(answer).c_str());
        webkit_script_message_reply_return_value(state->reply, value);
        g_object_unref(value);
      } else {
        webkit_script_message_reply_return_error_message(state->reply, answer.error().c_str());
      }
    });
  };
}

// A folder of the user's own, created 0700 when missing.
std::expected<std::filesystem::path, std::string> private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  // An error here is not looked at: if the parent folder is still missing, the mkdir below fails
  // and reports it.
  std::filesystem::create_directories(dir.parent_path(), ec);
  // mkdir fails with EEXIST from the second run on, which counts as success; the mode of a folder
  // that is already there is left as it is.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(fmt::format("cannot create {}: {}", dir.string(), std::strerror(errno)));
  }
  return dir;
}

#if OVIK_APP_AUTOMATION
// WebKit's WebDriver starts the program with this argument; only a test build listens for it.
bool automation_requested() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string arg;
  // The kernel separates the arguments in this file with NUL bytes, so each read yields one whole
  // argument.
  while (std::getline(in, arg, '\0')) {
    if (arg == "--automation") return true;
  }
  return false;
}
#endif

}  // namespace

struct Shell::Core : RunningApp, std::enable_shared_from_this<Shell::Core> {
  explicit Core(AppContext c) : context(std::move(c)) {}
  ~Core() override;

  AppContext context;
  std::unique_ptr<AppRuntime> run_time;
  AddonRegistry registry;
  std::shared_ptr<EventListeners> listeners = std::make_shared<EventListeners>();
  std::shared_ptr<ResourceTable> resources = std::make_shared<ResourceTable>();
  std::shared_ptr<ShellPage> page = std::make_shared<ShellPage>();
  std::shared_ptr<ShellAppHandle> app_handle;
  CommandHandler command_handler;
  SetupHook setup;
  Opener opener;
  bool automation = false;
  // Made once for each core. refresh_page_script() writes it into the page script and receive()
  // compares it with what a call carries. It has to stay the same when the script is rebuilt,
  // because a page loaded earlier goes on sending the value it was given.
  std::string bridge_token = new_bridge_token();

  WebKitWebContext* web_context = nullptr;
  WebKitUserContentManager* content = nullptr;
  // Not a reference of its own: the view belongs to the window that contains it, and the window's
  // "destroy" handler clears both pointers. Code that runs later on the main thread has to test
  // them for null.
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  GMainLoop* loop = nullptr;
  bool started = false;

  AppHandlePtr handle() override { return app_handle; }
  AppRuntime& runtime() override { return *run_time; }
  // Dereferences run_time, so that must be set before the first add-on is added. The lambda holds
  // a bare pointer to the core and must not be called once the core is gone.
  AddonHost host() {
    return AddonHost{context, *run_time, app_handle, page, [this](std::string_view url) { leave(url); }, resources};
  }

  std::expected<void, std::string> add_addon(std::unique_ptr<Addon> addon) override {
    auto added = registry.add(std::move(addon), host());
    // The new add-on may bring script for the page. The rebuilt script is injected when a document
    // starts, so a page that is already loaded keeps the one it had.
    if (added) refresh_page_script();
    return added;
  }

  std::expected<void, std::string> build_web_context();
  void create_window();
  void refresh_page_script();
  void receive(JSCValue* value, WebKitScriptMessageReply* reply);
  void dispatch(NativeCall call, const CallSource& source);
  void serve(WebKitURISchemeRequest* request);
  gboolean decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type);
  void leave(std::string_view url);
};

void ShellPage::call_back(std::uint64_t id, nlohmann::json message) {
  // The generation is read now, on the caller's thread, and compared later on the main thread. A
  // call queued at generation 3 is dropped if a new page has been committed by then and the count
  // stands at 4. The weak pointer lets a queued delivery outlive the core without harm: lock()
  // then gives null and nothing is run.
  post_to_main([weak = core, queued = generation.load(), id, message = std::move(message)] {
    auto c = weak.lock();
    if (!c || !c->view || c->page->generation.load() != queued) return;
    // The same generation may belong to a page that is not the app's, and a message for the app is
    // not to be run as script there.
    const char* uri = webkit_web_view_get_uri(c->view);
    if (!uri || !is_app_url(uri)) return;
    auto script = deliver_script(id, message);
    webkit_web_view_evaluate_javascript(c->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

Shell::Core::~Core() {
  // The run time first: its tasks may still queue work for the main thread, never after this.
  if (run_time) run_time->stop();
  // Destroying the window runs its "destroy" handler, which still uses this core and reads loop.
  // The loop is therefore released last. If the user has closed the window already, the pointer is
  // null and this step is skipped.
  if (window) gtk_widget_destroy(window);
  if (content) g_object_unref(content);
  if (web_context) g_object_unref(web_context);
  if (loop) g_main_loop_unref(loop);
}

// Creates the web context and the script manager that create_window() later passes to the view. It
// must succeed before the first add-on is added, because refresh_page_script() does nothing while
// there is no content manager. On failure the sentence from the folder that could not be had is
// passed on.
std::expected<void, std::string> Shell::Core::build_web_context() {
  // Local storage and IndexedDB live under the user's data folder and survive a restart.
  auto data = app_data_dir();
  if (!data) return std::unexpected(data.error());
  auto cache = private_folder(std::filesystem::path(g_get_user_cache_dir()) / app_identifier);
  if (!cache) return std::unexpected(cache.error());
  auto* manager = webkit_website_data_manager_new("base-data-directory", (*data / "webview").c_str(),
                                                  "base-cache-directory", (*cache / "webview").c_str(), nullptr);
  web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  // One single-page app from memory: no page cache to keep.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  const std::string scheme(app_scheme);
  auto* security = webkit_web_context_get_security_manager(web_context);
  // Marked secure, the scheme does not count as mixed content; marked CORS-enabled, it can be the
  // target of cross-origin requests. serve() sends the allow-origin header that goes with the
  // latter.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) { static_cast<Core*>(self)->serve(request); }, this, nullptr);

#if OVIK_APP_AUTOMATION
  // Read here because create_window() needs the answer: whether a view is controlled by automation
  // is fixed when it is constructed.
  automation = automation_requested();
  if (automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       auto* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, std::string(app_product_name).c_str());
                       const auto& v = static_cast<Core*>(self)->context.package.version;
                       webkit_application_info_set_version(info, v.major, v.minor, v.patch);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer core) -> WebKitWebView* {
                                          // The driver is given the app's existing view instead of
                                          // a new one, so a test works on the same page and bridge
                                          // that a user would see.
                                          return static_cast<Core*>(core)->view;
                                        }),
                                        self);
                     }),
                     this);
  }
#endif

  content = webkit_user_content_manager_new();
  const std::string handler(bridge_handler_name);
  // The name is registered and then used again as the signal's detail, so the two must match: for
  // the handler "ovik" the signal is script-message-with-reply-received::ovik.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
  g_signal_connect(content, ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) -> gboolean {
                     static_cast<Core*>(self)->receive(value, reply);
                     // TRUE says that the message is dealt with. The reply itself may follow
                     // later, as ReplyState holds a reference to it.
                     return TRUE;
                   }),
                   this);
  return {};
}

void Shell::Core::refresh_page_script() {
  if (!content) return;
  // The bridge and the add-ons' scripts form one text inside one guard, so a change means taking
  // the old script out and adding the whole again. Without the removal a page would run the bridge
  // twice.
  webkit_user_content_manager_remove_all_scripts(content);
  auto source = page_bridge_script(registry.page_scripts(), bridge_token);
  const std::string pages = std::string(app_origin) + "/*";
  const char* allow[] = {pages.c_str(), nullptr};
  auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void Shell::Core::create_window() {
  // The first configured window is the one that is built; at() throws when the list is empty.
  const auto& spec = context.configuration.windows.at(0);

  auto* settings = webkit_settings_new();
  webkit_settings_set_enable_javascript(settings, spec.javascript);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // An alarm that is still active after a reload sounds at once: the app's own page may play
  // sound without a click first (the alarm tones are web audio, started by the page).
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  auto* policies = webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // The context, the content manager, the policies and the automation flag can be given at
  // construction only, so the view is made with g_object_new and not by a setter for each. The
  // settings and policies are released below because the view keeps its own references.
  view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
                                      "settings", settings, "website-policies", policies, "is-controlled-by-automation",
                                      automation, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);

  g_signal_connect(
      view, "decide-policy",
      G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                     gpointer self) -> gboolean { return static_cast<Core*>(self)->decide(decision, type); }),
      this);
  // window.open reaches only this signal: the address leaves the app or goes nowhere, and no
  // second view is ever made.
  g_signal_connect(view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     // Both conditions must hold: a person's gesture, and a rule that sends the
                     // address outside. Whatever the outcome, the null returned below tells WebKit
                     // that no new view was made.
                     if (uri && webkit_navigation_action_is_user_gesture(action) &&
                         navigation_rule(uri, NavigationKind::new_window) == NavigationDecision::open_outside) {
                       static_cast<Core*>(self)->leave(uri);
                     }
                     return nullptr;
                   }),
                   this);
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // Commit is the moment the new document takes the old one's place. The
                     // earlier load events still belong to the page on show, and that load may yet
                     // fail or turn out not to replace it.
                     if (event != WEBKIT_LOAD_COMMITTED) return;
                     auto* core = static_cast<Core*>(self);
                     // A new page: the old one's callbacks and listeners are gone with it.
                     core->page->generation.fetch_add(1);
                     core->registry.page_gone();
                   }),
                   this);
  // The view asked to close (WebDriver's close, or the page's own window.close where allowed):
  // the window goes with it, and the app with the window.
  g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                     auto* core = static_cast<Core*>(self);
                     // Leads to the window's "destroy" handler below, which clears the pointers
                     // and ends the main loop.
                     if (core->window) gtk_widget_destroy(core->window);
                   }),
                   this);
  g_signal_connect(
      view, "web-process-terminated",
      G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason reason, gpointer) {
        app_log(LogLevel::error,
                fmt::format("the page's process ended ({}); loading the app again", static_cast<int>(reason)));
        // The load replaces the lost page, and its commit raises the generation, so callbacks
        // queued for the old page are dropped in the usual way.
        webkit_web_view_load_uri(v, std::string(app_start_url).c_str());
      }),
      nullptr);

  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto* gwindow = GTK_WINDOW(window);
  gtk_window_set_title(gwindow, spec.title.c_str());
  gtk_window_set_default_size(gwindow, spec.width, spec.height);
  gtk_window_set_resizable(gwindow, spec.resizable);
  gtk_window_set_decorated(gwindow, spec.decorations);
  gtk_window_set_deletable(gwindow, spec.closable);
  gtk_window_set_skip_taskbar_hint(gwindow, spec.skip_taskbar);
  gtk_window_set_keep_above(gwindow, spec.always_on_top);
  gtk_window_set_accept_focus(gwindow, spec.focusable);
  gtk_window_set_focus_on_map(gwindow, spec.focus);
  gtk_widget_set_name(window, spec.label.c_str());
  const auto& icon = context.window_icon;
  // The bytes are not copied: the icon's pixels stay in the context, which lives as long as the
  // core. A row is four bytes for each pixel with no padding, so an icon 32 pixels wide has rows
  // of 128 bytes.
  auto* pixels = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
  auto* pixbuf =
      gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
  gtk_window_set_icon(gwindow, pixbuf);
  g_object_unref(pixbuf);
  g_bytes_unref(pixels);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* core = static_cast<Core*>(self);
                     // Cleared first, so that queued callbacks, calls from the page and the core's
                     // destructor find null instead of a destroyed widget. The window can also go
                     // before run() has made a loop; there is then nothing to quit, and run() sees
                     // the null window and does not start one.
                     core->window = nullptr;
                     core->view = nullptr;
                     if (core->loop && g_main_loop_is_running(core->loop)) g_main_loop_quit(core->loop);
                   }),
                   this);

  // The first load starts the page's process.
  webkit_web_view_load_uri(view, (std::string(app_origin) + "/" + spec.url).c_str());
  if (spec.visible) gtk_widget_show_all(window);
}

// Answers a request for the app's scheme from the assets in the context. An address outside the
// app's origin ends in an error; otherwise resolve_asset() decides the status, body, type and
// policy, and the rest of the method wraps these in WebKit's objects.
void Shell::Core::serve(WebKitURISchemeRequest* request) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  if (!is_app_url(uri)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not the app's origin", uri.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const auto& security = context.configuration.security;
  auto answer = resolve_asset(context.assets, security.csp, security.modification, uri.substr(app_origin.size()));

  // WebKit reads the stream after this method has returned, so the body moves to the heap. GBytes
  // takes charge of the vector and deletes it when the last reference goes.
  auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
  auto* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer b) { delete static_cast<std::vector<std::uint8_t>*>(b); }, body);
  auto* stream = g_memory_input_stream_new_from_bytes(bytes);
  auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  // A fetch sees the type only among the headers; the policy is enforced from the header.
  auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", answer.allow_origin.c_str());
  if (answer.content_policy)
    soup_message_headers_append(headers, "Content-Security-Policy", answer.content_policy->c_str());
  // The response takes over the headers, which is why they are not released below with the other
  // objects.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // These give up this method's own references. The request still holds the response, the response
  // the stream, and the stream the bytes, until the body has been read.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Gives WebKit a verdict on a response, a navigation or a new window. Each path uses or ignores
// the decision and returns TRUE, so WebKit's default handling does not follow.
gboolean Shell::Core::decide(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded: a response the view cannot show is dropped.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Only a person leaves the app: a link or window a script opens without a gesture goes nowhere.
  NavigationKind kind = NavigationKind::other;
  // Without a gesture the kind stays "other", whatever the script tried. With one, a new window
  // and a clicked link are told apart, and the rest, such as a reload or a submitted form, is
  // "other" too.
  if (webkit_navigation_action_is_user_gesture(action)) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      kind = NavigationKind::new_window;
    } else if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED) {
      kind = NavigationKind::link;
    }
  }
  switch (navigation_rule(uri ? uri : "", kind)) {
    case NavigationDecision::load:
      webkit_policy_decision_use(decision);
      break;
    case NavigationDecision::open_outside:
      leave(uri);
      // The address has gone to the outside program, so the view must not load it as well; the
      // app's page stays where it is.
      webkit_policy_decision_ignore(decision);
      break;
    case NavigationDecision::refuse:
      app_log(LogLevel::info, fmt::format("navigation to {} refused", uri ? uri : ""));
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

// The one way out for addresses, shared by the view's signals and the add-ons. An opener given to
// the builder replaces the desktop's handler altogether; without one, a failure to open is logged
// and the page is not told.
void Shell::Core::leave(std::string_view url) {
  if (opener) {
    opener(url);
  } else if (auto opened = open_with_desktop(url); !opened) {
    app_log(LogLevel::warn, opened.error());
  }
}

void Shell::Core::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
  // The state and its responder come before any check, so each way out of this method has a means
  // to settle the page's promise.
  auto state = std::make_shared<ReplyState>(reply, jsc_value_get_context(value));
  auto respond = responder_for(state);
  // Only the app's own pages reach native code. The bridge is injected into nothing else, and a
  // page that the view was sent to since is refused here too.
  const char* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  std::optional<BridgeMessage> message;
  // A value that is not a string leaves the message empty and is refused below together with text
  // that cannot be read.
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = read_bridge_message(text);
    g_free(text);
  }
  if (!message) {
    state->name = "(unreadable)";
    respond(std::unexpected(std::string("the page sent a call the shell cannot read")));
    return;
  }
  // Copied before the command is moved into the call, because ~ReplyState() names the command if
  // it ends unanswered.
  state->name = message->command;
  // The token tells the bridge's own calls from those of a frame it was never injected into.
  if (!page_uri || !is_app_url(page_uri) || message->token != bridge_token) {
    respond(std::unexpected(command_not_allowed(message->command)));
    return;
  }
  dispatch(NativeCall{std::move(message->command), std::move(message->args), app_handle, std::move(respond)},
           CallSource{context.configuration.windows.at(0).label, context.configuration.windows.at(0).label, page_uri});
}

void Shell::Core::dispatch(NativeCall call, const CallSource& source) {
  // The responder and the name are copied because the call is moved away below, and the not-found
  // and error paths still need both.
  auto respond = call.respond;
  std::string name = call.name;
  try {
    // The prefix alone picks the route: a name that starts with "plugin:" goes to the add-ons, and
    // one such as "echo" goes to the app's command handler.
    if (name.starts_with("plugin:")) {
      registry.dispatch(std::move(call), source);
      return;
    }
    // False from the handler means that it does not know the name. Having no handler set counts
    // the same, so the page gets the not-found sentence in both cases.
    if (!command_handler || !command_handler(std::move(call))) respond(std::unexpected(command_not_found(name)));
  } catch (const std::exception& e) {
    // A bug in a command must not take the window down with it.
    app_log(LogLevel::error, fmt::format("the command {} failed: {}", name, e.what()));
    // The exception's own text goes to the log, and the page gets a general sentence. If the
    // command had answered before it threw, this second answer is dropped by the flag in
    // ReplyState.
    respond(std::unexpected(fmt::format("the command {} failed inside the app", name)));
  }
}

ShellBuilder& ShellBuilder::addon(std::unique_ptr<Addon> addon) {
  addons_.push_back(std::move(addon));
  return *this;
}

ShellBuilder& ShellBuilder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

ShellBuilder& ShellBuilder::command_handler(CommandHandler handler) {
  command_handler_ = std::move(handler);
  return *this;
}

ShellBuilder& ShellBuilder::opener(Opener opener) {
  opener_ = std::move(opener);
  return *this;
}

// Moves the hooks and add-ons out of the builder, so one builder serves for one build. Any early
// return drops the last reference to the core, whose destructor stops the run time and releases
// what was made so far.
std::expected<std::unique_ptr<Shell>, std::string> ShellBuilder::build(AppContext context) {
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display"));
  auto core = std::make_shared<Shell::Core>(std::move(context));
  // The core has to be owned by a shared_ptr before this, as the page's weak pointer is taken from
  // it.
  core->page->core = core;
  core->app_handle = std::make_shared<ShellAppHandle>(core->listeners, core->page);
  core->run_time = std::make_unique<AppRuntime>(2, 4);
  core->setup = std::move(setup_);
  core->command_handler = std::move(command_handler_);
  core->opener = std::move(opener_);
  // Set before the first add-on is added, so the registry has the command permissions from the
  // start.
  core->registry.guard_with(core->context.command_permissions);
  // Comes before the add-ons, since adding one rebuilds the page script in the content manager
  // created here.
  if (auto web = core->build_web_context(); !web) return std::unexpected(web.error());
  // The shell's own event family first, then the builder's add-ons in their order.
  if (auto added = core->add_addon(std::make_unique<EventAddon>(core->listeners)); !added) {
    return std::unexpected(added.error());
  }
  if (auto added = core->add_addon(std::make_unique<ResourcesAddon>(core->resources)); !added) {
    return std::unexpected(added.error());
  }
  for (auto& addon : addons_) {
    if (auto added = core->add_addon(std::move(addon)); !added) return std::unexpected(added.error());
  }
  addons_.clear();
  return std::make_unique<Shell>(core);
}

Shell::Shell(std::shared_ptr<Core> core) : core_(std::move(core)) {}

Shell::~Shell() = default;

std::expected<void, std::string> Shell::start() {
  // Lets run() follow an earlier start(): the second call returns at once, so there is one window
  // and the setup hook runs once.
  if (core_->started) return {};
  core_->started = true;
  core_->create_window();
  if (core_->setup) {
    // The hook is given the core as a RunningApp, so it can add further add-ons; their scripts
    // reach pages that start after that.
    if (auto ready = core_->setup(*core_); !ready) return std::unexpected(ready.error());
  }
  return {};
}

int Shell::run() {
  if (auto started = start(); !started) {
    std::fprintf(stderr, "app: setup failed: %s\n", started.error().c_str());
    std::fflush(stderr);
    return exit_failure;
  }
  core_->loop = g_main_loop_new(nullptr, FALSE);
  // If the window was closed during the setup hook, the pointer is null and the loop is not
  // entered, as no "destroy" signal would come to end it.
  if (core_->window) g_main_loop_run(core_->loop);
  return 0;
}

RunningApp& Shell::app() {
  return *core_;
}

// Null before start() and again after the window has closed; web_view() follows the same course.
GtkWindow* Shell::window() const {
  return core_->window ? GTK_WINDOW(core_->window) : nullptr;
}

WebKitWebView* Shell::web_view() const {
  return core_->view;
}

}  // namespace app
