#pragma once

// A TrayUi that records what the state rules show, for the tests of the rules and the handler.

#include <optional>
#include <string>
#include <vector>

#include "tray/hub_state.hpp"

namespace tray {

struct RecordingUi final : TrayUi {
  std::optional<RgbaIcon> icon;
  std::string tooltip, status_text;
  std::optional<bool> start_enabled, stop_enabled;
  std::vector<Notice> notices;
  std::string stderr_text;
  int icon_sets = 0;

  void set_icon(const RgbaIcon& i) override {
    icon = i;
    ++icon_sets;
  }
  void set_tooltip(std::string_view text) override { tooltip = text; }
  void set_status_text(std::string_view text) override { status_text = text; }
  void set_start_enabled(bool enabled) override { start_enabled = enabled; }
  void set_stop_enabled(bool enabled) override { stop_enabled = enabled; }
  void show_notification(Notice notice) override { notices.push_back(notice); }
  void write_stderr(std::string_view line) override { stderr_text += line; }
};

}  // namespace tray
