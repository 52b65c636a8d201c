/*
 * Puts the hub's state into the desktop's notification area and turns user actions into queued
 * events. Indicator::create builds the menu and the icon; menu choices and scrolling are then
 * pushed to the deques given to attach_events, followed by a wake. EventLoop answers a wake by
 * scheduling handle_event on the GTK main loop, which also runs it when the wait it asked for
 * ends. The Indicator's GTK calls belong on that main thread; EventLoop::wake is the way in from
 * other threads.
 */
#include "tray/indicator.hpp"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

namespace tray {
namespace {

constexpr const char* indicator_id = "ovik-hub-tray";

// Ties a menu item to its indicator and id. The signal connection owns it and deletes it when the
// handler goes away.
struct ItemChoice {
  Indicator* indicator;
  int id;
};

// g_mkdtemp_full replaces the X characters inside the string itself, so the pattern holds the real
// path afterwards. Mode 0700 keeps the directory to the current user, and an empty path reports
// failure.
std::filesystem::path make_icon_dir() {
  std::string pattern = (std::filesystem::path(g_get_user_runtime_dir()) / "ovik-hub-tray-XXXXXX").string();
  if (g_mkdtemp_full(pattern.data(), 0700) == nullptr) return {};
  return pattern;
}

bool write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Buffered data may fail to reach the file until it is flushed, so the stream is judged after
  // the flush. A failed open gives false here too.
  return static_cast<bool>(out.flush());
}

}  // namespace

std::unique_ptr<Indicator> Indicator::create() {
  if (!gtk_init_check(nullptr, nullptr)) return nullptr;

  // From here on an early return runs the destructor, which copes with members that are still null
  // or empty.
  std::unique_ptr<Indicator> self(new Indicator());
  self->icon_dir_ = make_icon_dir();
  if (self->icon_dir_.empty()) return nullptr;

  self->menu_ = gtk_menu_new();
  // A new widget has a floating reference; sinking it makes the indicator an owner, which the
  // destructor's unref balances.
  g_object_ref_sink(self->menu_);
  const auto add_item = [&](std::string_view label, MenuId id) {
    GtkWidget* item = gtk_menu_item_new_with_label(std::string(label).c_str());
    auto* choice = new ItemChoice{self.get(), static_cast<int>(id)};
    // The handler holds a raw pointer to the indicator. That works because the object lives on the
    // heap, cannot be moved and destroys the menu in its destructor.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* choice = static_cast<ItemChoice*>(data);
          choice->indicator->menu_choice(choice->id);
        }),
        choice, +[](gpointer data, GClosure*) { delete static_cast<ItemChoice*>(data); }, GConnectFlags{});
    gtk_menu_shell_append(GTK_MENU_SHELL(self->menu_), item);
    return item;
  };
  self->status_item_ = add_item(checking_text, MenuId::Status);
  // The status line is for reading, so it is made insensitive and cannot be chosen.
  gtk_widget_set_sensitive(self->status_item_, FALSE);
  gtk_menu_shell_append(GTK_MENU_SHELL(self->menu_), gtk_separator_menu_item_new());
  self->start_item_ = add_item(start_text, MenuId::Start);
  self->stop_item_ = add_item(stop_text, MenuId::Stop);
  gtk_menu_shell_append(GTK_MENU_SHELL(self->menu_), gtk_separator_menu_item_new());
  self->quit_item_ = add_item(quit_text, MenuId::Quit);
  gtk_widget_show_all(self->menu_);

  self->indicator_ = app_indicator_new(indicator_id, "ovik-hub-tray", APP_INDICATOR_CATEGORY_SYSTEM_SERVICES);
  if (self->indicator_ == nullptr) return nullptr;
  // Lets set_icon name its files without a path or extension. It must precede the first set_icon
  // call, and that call precedes set_tooltip, which reuses the current icon name.
  app_indicator_set_icon_theme_path(self->indicator_, self->icon_dir_.c_str());
  self->set_icon(state_icon(HubState::Absent));
  self->set_tooltip(state_text(HubState::Absent));
  app_indicator_set_status(self->indicator_, APP_INDICATOR_STATUS_ACTIVE);
  // The menu goes last: attaching it is what puts the item on the bus, and an indicator that
  // starts connecting while it is still being set up now and then never registers with the host.
  app_indicator_set_menu(self->indicator_, GTK_MENU(self->menu_));
  g_signal_connect(
      self->indicator_, APP_INDICATOR_SIGNAL_SCROLL_EVENT,
      G_CALLBACK(+[](AppIndicator*, gint, guint, gpointer data) { static_cast<Indicator*>(data)->tray_event(); }),
      self.get());

  // Notifications carry the tray's own name; without a notification daemon they fail quietly.
  notify_init(indicator_id);
  return self;
}

// The icon is hidden and released first, then the menu, whose items take their ItemChoice objects
// with them. The directory goes last, since the icon files are needed for as long as the indicator
// is shown.
Indicator::~Indicator() {
  if (indicator_ != nullptr) {
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_PASSIVE);
    g_object_unref(indicator_);
  }
  if (menu_ != nullptr) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  if (notify_is_initted()) notify_uninit();
  if (!icon_dir_.empty()) {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(icon_dir_, ec);
  }
}

// The deques are borrowed, not copied, so they must outlive any event that can still arrive. Until
// this is called, menu_choice and tray_event drop their events.
void Indicator::attach_events(std::deque<int>* menu_events, std::deque<int>* tray_events, std::function<void()> wake) {
  menu_events_ = menu_events;
  tray_events_ = tray_events;
  wake_ = std::move(wake);
}

void Indicator::menu_choice(int id) {
  if (menu_events_ == nullptr) return;
  menu_events_->push_back(id);
  if (wake_) wake_();
}

// Scrolling carries no detail to the handler: each event is queued as the same 0.
void Indicator::tray_event() {
  if (tray_events_ == nullptr) return;
  tray_events_->push_back(0);
  if (wake_) wake_();
}

void Indicator::set_icon(const RgbaIcon& icon) {
  // The indicator takes icons as files by name. A fresh name for every icon makes every tray host
  // load it again; the previous file goes once the new one is set.
  const auto png = encode_png(icon);
  // If encoding or writing fails, the function returns before touching the indicator, so the
  // previous icon stays.
  if (!png) return;
  const std::string name = "ovik-hub-tray-" + std::to_string(++icon_serial_);
  if (!write_file(icon_dir_ / (name + ".png"), *png)) return;
  // The title doubles as the icon's description, so changing the icon must not lose it. It is null
  // until the first tooltip is set.
  const char* title = app_indicator_get_title(indicator_);
  app_indicator_set_icon_full(indicator_, name.c_str(), title != nullptr ? title : "");
  std::error_code ec;
  // The second icon is written as ovik-hub-tray-2.png and then number 1 is deleted. On the first
  // call there is no number 0, and removing a missing file is not an error.
  std::filesystem::remove(icon_dir_ / ("ovik-hub-tray-" + std::to_string(icon_serial_ - 1) + ".png"), ec);
}

void Indicator::set_tooltip(std::string_view text) {
  // A StatusNotifierItem has no tooltip of its own here: the title is what hosts show on hover.
  const std::string title(text);
  app_indicator_set_title(indicator_, title.c_str());
  // Sets the same icon name again, solely to give it the new description.
  app_indicator_set_icon_full(indicator_, app_indicator_get_icon(indicator_), title.c_str());
}

void Indicator::set_status_text(std::string_view text) {
  // GTK labels made without mnemonics show every character as it is.
  gtk_menu_item_set_label(GTK_MENU_ITEM(status_item_), std::string(text).c_str());
}

void Indicator::set_start_enabled(bool enabled) {
  gtk_widget_set_sensitive(start_item_, enabled);
}

void Indicator::set_stop_enabled(bool enabled) {
  gtk_widget_set_sensitive(stop_item_, enabled);
}

void Indicator::show_notification(Notice notice) {
  const NoticeText text = notice_text(notice);
  NotifyNotification* toast =
      notify_notification_new(std::string(text.title).c_str(), std::string(text.body).c_str(), nullptr);
  if (toast == nullptr) return;
  GError* error = nullptr;
  // Failure fills the error, which is released and otherwise ignored, so a desktop without
  // notifications does not disturb the tray.
  if (!notify_notification_show(toast, &error)) g_clear_error(&error);
  g_object_unref(toast);
}

void Indicator::write_stderr(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// GLib allows sources to be added from any thread, and the callback then runs on the main loop's
// thread. Normal priority keeps it from waiting behind redraws, as an ordinary idle source would.
// The queued callback keeps a raw pointer, so the loop object must still exist when it runs.
void EventLoop::wake() {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        static_cast<EventLoop*>(data)->call_handler();
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
}

void EventLoop::call_handler() {
  // Wakes queued before run has begun or after an exit code was set do nothing.
  if (context_ == nullptr || exit_code_) return;
  // A wake may come before the wait is over; cancelling the old timer keeps at most one pending.
  if (timeout_source_ != 0) {
    g_source_remove(timeout_source_);
    timeout_source_ = 0;
  }
  LoopControl control;
  handle_event(*context_, control);
  if (control.exit_code) {
    exit_code_ = control.exit_code;
    gtk_main_quit();
    return;
  }
  // A deadline that has already passed gives a negative wait, which is raised to 0: 1500 ms ahead
  // waits 1500, 20 ms ago fires at the next loop turn.
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(control.wait_until - context_->now());
  timeout_source_ = g_timeout_add(
      static_cast<guint>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0)),
      +[](gpointer data) -> gboolean {
        auto* loop = static_cast<EventLoop*>(data);
        // Returning G_SOURCE_REMOVE already ends this timer, so its id is cleared first; otherwise
        // call_handler would remove the running source itself. The call may store the id of a new
        // timer.
        loop->timeout_source_ = 0;
        loop->call_handler();
        return G_SOURCE_REMOVE;
      },
      this);
}

int EventLoop::run(TrayContext& context) {
  context_ = &context;
  call_handler();
  // The first call may already have set an exit code, and entering the main loop then would leave
  // nothing to end it.
  if (!exit_code_) gtk_main();
  // A timer left over would call back into this object after run has returned.
  if (timeout_source_ != 0) g_source_remove(timeout_source_);
  context_ = nullptr;
  return exit_code_.value_or(0);
}

}  // namespace tray
