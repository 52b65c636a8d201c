#pragma once

// systemd's manager on the system bus, the one client through which the app and the tray see and
// drive the hub's service; each program keeps what it asks of it. systemd asks polkit whether the
// caller may change a unit; on an interactive connection polkit may ask the user through the
// desktop's authentication agent, so a change can wait on a person.

#include <sys/types.h>

#include <expected>
#include <memory>
#include <string>
#include <string_view>

struct sd_bus;

namespace common {

// The hub's service, as the app installs it and the tray watches it.
inline constexpr std::string_view hub_unit = "SaltwhistlerHub.service";

struct UnitState {
  std::string load_state;    // "loaded", "not-found", "masked", …
  std::string active_state;  // "active", "inactive", "failed", "activating", …

  // systemd has a unit file for it (in whatever state that file is).
  bool present() const { return !load_state.empty() && load_state != "not-found"; }
  bool running() const { return active_state == "active" || active_state == "reloading"; }
  // Neither running nor on its way up or down.
  bool stopped() const { return active_state == "inactive" || active_state == "failed"; }
};

class SystemdManager {
 public:
  // Connects to the system bus. `interactive`: the calls may wait for the user's answer to an
  // authentication prompt, for up to five minutes; otherwise each answers within 25 s or fails.
  // The error is one sentence.
  static std::expected<SystemdManager, std::string> connect(bool interactive);

  std::expected<UnitState, std::string> unit_state(std::string_view unit) const;
  // "enabled", "disabled", "static", …, as systemd's GetUnitFileState answers.
  std::expected<std::string, std::string> unit_file_state(std::string_view unit) const;

  // Queues a start or stop of the unit ("replace" mode); the job itself is not waited for.
  std::expected<void, std::string> start(std::string_view unit) const;
  std::expected<void, std::string> stop(std::string_view unit) const;
  // Makes the unit start with the computer, or not; the caller reloads afterwards.
  std::expected<void, std::string> enable(std::string_view unit) const;
  std::expected<void, std::string> disable(std::string_view unit) const;
  // Has systemd read its unit files again.
  std::expected<void, std::string> reload() const;

 private:
  struct BusDeleter {
    void operator()(sd_bus* bus) const;
  };
  explicit SystemdManager(sd_bus* bus) : bus_(bus) {}
  std::expected<std::string, std::string> answer_of(const char* method, std::string_view unit, const char* type) const;
  std::expected<void, std::string> change(const char* method, std::string_view unit) const;
  std::expected<void, std::string> change_unit_files(const char* method, std::string_view unit, bool enabling) const;

  std::unique_ptr<sd_bus, BusDeleter> bus_;
};

}  // namespace common
