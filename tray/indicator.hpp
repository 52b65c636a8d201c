#pragma once

// The tray on a Linux desktop: a StatusNotifierItem (Ayatana AppIndicator) with a GTK menu, desktop
// notifications through libnotify, and the GTK main loop as the event loop.

#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "tray/hub_state.hpp"
#include "tray/tray_loop.hpp"

typedef struct _AppIndicator AppIndicator;
typedef struct _GtkWidget GtkWidget;

namespace tray {

class Indicator final : public TrayUi {
 public:
  // Starts the toolkit, builds the menu and the icon (tooltip and icon of the Absent state, the
  // status line "Checking the hub…"); none when the icon cannot be created.
  static std::unique_ptr<Indicator> create();
  Indicator(const Indicator&) = delete;
  Indicator& operator=(const Indicator&) = delete;
  ~Indicator() override;  // takes the icon out of the notification area

  // Where menu choices and icon events go from now on; `wake` runs after each.
  void attach_events(std::deque<int>* menu_events, std::deque<int>* tray_events, std::function<void()> wake);

  void set_icon(const RgbaIcon& icon) override;
  void set_tooltip(std::string_view text) override;
  void set_status_text(std::string_view text) override;
  void set_start_enabled(bool enabled) override;
  void set_stop_enabled(bool enabled) override;
  void show_notification(Notice notice) override;
  void write_stderr(std::string_view line) override;

 private:
  Indicator() = default;
  void menu_choice(int id);
  void tray_event();

  AppIndicator* indicator_ = nullptr;
  GtkWidget* menu_ = nullptr;
  GtkWidget* status_item_ = nullptr;
  GtkWidget* start_item_ = nullptr;
  GtkWidget* stop_item_ = nullptr;
  GtkWidget* quit_item_ = nullptr;
  std::filesystem::path icon_dir_;  // the icon files the indicator hands to the tray host
  unsigned icon_serial_ = 0;
  std::deque<int>* menu_events_ = nullptr;
  std::deque<int>* tray_events_ = nullptr;
  std::function<void()> wake_;
};

// Runs `handle_event` on the GTK main loop: at once, whenever woken, and when the wait it sets
// ends. Returns the exit code it was told to end with.
class EventLoop {
 public:
  // Safe from any thread.
  void wake();
  int run(TrayContext& context);

 private:
  void call_handler();

  TrayContext* context_ = nullptr;
  unsigned timeout_source_ = 0;
  std::optional<int> exit_code_;
};

}  // namespace tray
