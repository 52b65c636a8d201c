/*
 * Shows desktop notifications for the page through libnotify and gives the page a script that puts
 * its own class in place of `Notification`. That class invokes the notify command, which checks
 * the arguments on the calling thread and then posts the slow part to the blocking pool. The
 * answer comes from the pool thread, and the script turns it into a show or an error event.
 * Permission queries are answered at once, as granted.
 */
#include "app/addons/notification_addon.hpp"

#include "app/addons/app_addons.hpp"

#include <libnotify/notify.h>

#include <fmt/format.h>

#include <boost/asio/post.hpp>

#include <mutex>

namespace app {
namespace {

// The page's Notification, as the web defines its main parts, shown by the add-on.
constexpr std::string_view page_notification = R"js((() => {
  const shell = window.__OVIK_SHELL__;
  class Notification extends EventTarget {
    constructor(title, options = {}) {
      super();
      this.title = String(title);
      this.body = options.body === undefined ? '' : String(options.body);
      this.tag = options.tag === undefined ? '' : String(options.tag);
      this.silent = options.silent === true;
      this.onclick = this.onshow = this.onerror = this.onclose = null;
      const fire = (type) => {
        const event = new Event(type);
        this.dispatchEvent(event);
        const handler = this['on' + type];
        if (typeof handler === 'function') handler.call(this, event);
      };
      shell.invoke('plugin:notification|notify', {options: {title: this.title, body: this.body}})
          .then(() => fire('show'), () => fire('error'));
    }
    close() {}
    static get permission() { return 'granted'; }
    static requestPermission(callback) {
      return shell.invoke('plugin:notification|request_permission', {}).then((state) => {
        if (typeof callback === 'function') callback(state);
        return state;
      });
    }
  }
  Object.defineProperty(window, 'Notification', {value: Notification, writable: true, configurable: true});
})();)js";

class NotificationAddon : public Addon {
 public:
  NotificationAddon() : Addon("notification") {}

  std::expected<void, std::string> initialize(const AddonHost& host) override {
    runtime_ = &host.runtime;
    // Without a configured product name, libnotify is given "app".
    name_ = host.context.configuration.product_name.value_or("app");
    return {};
  }

  std::string page_script() const override { return std::string(page_notification); }

  bool handle(std::string_view command, NativeCall& call) override {
    if (command == "is_permission_granted") {
      call.respond(true);
    } else if (command == "request_permission" || command == "permission_state") {
      // These two answer with the web's permission word, while the command above answers with a
      // boolean.
      call.respond("granted");
    } else if (command == "notify") {
      notify(call);
    } else {
      // The call is left unanswered here; true means it was taken, though for notify the answer
      // may still be on its way.
      return false;
    }
    return true;
  }

 private:
  void notify(NativeCall& call) {
    const auto* args = std::get_if<nlohmann::json>(&call.args);
    // Points into the call's own arguments, so it may be used only while `call` lives; nothing
    // posted to the pool may keep it.
    const nlohmann::json* options = nullptr;
    if (args && args->is_object()) {
      // Options that are null, a string or a list count as missing and get the same error.
      if (auto it = args->find("options"); it != args->end() && it->is_object()) options = &*it;
    }
    if (!options) {
      call.respond(std::unexpected(fmt::format(
          "invalid args `options` for command `{}`: command {} missing required key options", call.name, call.name)));
      return;
    }
    // A missing key or a value that is not a string reads as empty text, so a body of 5 is
    // dropped, not converted.
    auto text = [&](const char* key) {
      auto it = options->find(key);
      return it != options->end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    // Showing waits on the session bus: never on the window's thread.
    boost::asio::post(runtime_->blocking(), [title = text("title"), body = text("body"), name = name_,
                                             respond = call.respond] { respond(show(name, title, body)); });
  }

  static Answer show(const std::string& app_name, const std::string& title, const std::string& body) {
    // libnotify keeps process-wide state of its own.
    static std::mutex one_at_a_time;
    // Several pool threads can get here together; the lock covers the whole run from the
    // initialization check to the showing.
    std::lock_guard lock(one_at_a_time);
    // Only the first success initializes libnotify, and later calls skip it. After a failure the
    // next notification tries again.
    if (!notify_is_initted() && !notify_init(app_name.c_str())) {
      return std::unexpected(std::string("the desktop's notifications cannot be reached"));
    }
    NotifyNotification* n = notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), nullptr);
    GError* error = nullptr;
    bool shown = notify_notification_show(n, &error);
    // The error is an allocation separate from the notification, so it can still be read after
    // this release.
    g_object_unref(n);
    if (!shown) {
      // The message is copied into the sentence before the error that owns it is freed.
      std::string sentence = fmt::format("the notification could not be shown: {}", error ? error->message : "");
      if (error) g_error_free(error);
      return std::unexpected(sentence);
    }
    return nullptr;
  }

  // Borrowed from the host and null until `initialize` has run, which must therefore come before
  // any notify.
  AppRuntime* runtime_ = nullptr;
  std::string name_;
};

}  // namespace

std::unique_ptr<Addon> make_notification_addon() {
  return std::make_unique<NotificationAddon>();
}

}  // namespace app
