#pragma once

// The desktop shell: one GTK window with one WebKit web view showing the front end from the app's
// own origin, the page bridge through which the page calls native commands, the add-ons, the
// async run time, and the app handle native code emits events through.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/addons/addon.hpp"
#include "app/addons/running_app.hpp"
#include "app/config/app_config.hpp"

typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;

namespace app {

// The door for the app's own commands (names without "plugin:"): true when the name is one of
// them, the call then answered through its responder, now or later, from any thread.
using CommandHandler = std::function<bool(NativeCall)>;
// Called once, on the main thread, after the window exists.
using SetupHook = std::function<std::expected<void, std::string>(RunningApp&)>;
// Opens a URL that leaves the app (a link to the web, mail or a phone number).
using Opener = std::function<void(std::string_view url)>;

class Shell;

class ShellBuilder {
 public:
  ShellBuilder& addon(std::unique_ptr<Addon> addon);
  ShellBuilder& setup(SetupHook hook);
  ShellBuilder& command_handler(CommandHandler handler);
  // The desktop's default handler (GIO) unless replaced.
  ShellBuilder& opener(Opener opener);

  // Builds the app around `context`: the toolkit, the run time, the web view's persistent storage
  // and the builder's add-ons, initialised in order. The sentence says why the app cannot run.
  std::expected<std::unique_ptr<Shell>, std::string> build(AppContext context);

 private:
  std::vector<std::unique_ptr<Addon>> addons_;
  SetupHook setup_;
  CommandHandler command_handler_;
  Opener opener_;
};

class Shell {
 public:
  struct Core;
  explicit Shell(std::shared_ptr<Core> core);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Creates the configured window, which starts loading the entry page, then calls the setup hook
  // once. The sentence says what failed.
  std::expected<void, std::string> start();

  // start(), then the event loop until the window is closed. The exit code: 0, or 101 when the
  // start failed ("app: setup failed: …" on standard error).
  int run();

  RunningApp& app();
  GtkWindow* window() const;
  // A test hook: the tests load pages and run script in the view; the app reaches it through the
  // core.
  WebKitWebView* web_view() const;

 private:
  std::shared_ptr<Core> core_;
};

}  // namespace app
