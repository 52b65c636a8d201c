#include "tray/hub_service.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tray {
namespace {

constexpr const char* systemd_name = "org.freedesktop.systemd1";
constexpr const char* manager_path = "/org/freedesktop/systemd1";
constexpr const char* manager_interface = "org.freedesktop.systemd1.Manager";
constexpr const char* unit_interface = "org.freedesktop.systemd1.Unit";

// The query stands in for a short command-line query; a start or stop may wait on a person.
constexpr std::uint64_t query_timeout_us = 5'000'000;
constexpr std::uint64_t change_timeout_us = 300'000'000;

struct BusDeleter {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~BusError() { sd_bus_error_free(&error); }
  std::string text(int r) const {
    if (error.message != nullptr) return error.message;
    if (error.name != nullptr) return error.name;
    return std::string("D-Bus error ") + std::to_string(-r);
  }
};

struct MessageDeleter {
  void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Message = std::unique_ptr<sd_bus_message, MessageDeleter>;

Bus open_system_bus(std::uint64_t timeout_us) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_system(&bus) < 0) return nullptr;
  sd_bus_set_method_call_timeout(bus, timeout_us);
  return Bus(bus);
}

}  // namespace

bool service_installed() {
  Bus bus = open_system_bus(query_timeout_us);
  if (!bus) return false;
  const std::string unit(hub_unit);

  // LoadUnit rather than GetUnit: systemd unloads a stopped unit that nothing refers to, and such
  // a service is still installed.
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  if (sd_bus_call_method(bus.get(), systemd_name, manager_path, manager_interface, "LoadUnit", &error.error, &raw_reply,
                         "s", unit.c_str()) < 0) {
    return false;
  }
  Message reply(raw_reply);
  const char* unit_path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &unit_path) < 0) return false;

  BusError property_error;
  char* load_state = nullptr;
  if (sd_bus_get_property_string(bus.get(), systemd_name, unit_path, unit_interface, "LoadState", &property_error.error,
                                 &load_state) < 0) {
    return false;
  }
  // "not-found" is systemd's answer for a name without a unit file; "loaded", "masked",
  // "bad-setting" and "error" all mean a unit file is there.
  const bool present = std::string_view(load_state) != "not-found";
  std::free(load_state);
  return present;
}

std::expected<void, std::string> change_hub_service(std::string_view action) {
  const char* method = action == "start" ? "StartUnit" : action == "stop" ? "StopUnit" : nullptr;
  if (method == nullptr) return std::unexpected("unknown service action '" + std::string(action) + "'");
  Bus bus = open_system_bus(change_timeout_us);
  if (!bus) return std::unexpected(std::string("the system bus is not reachable"));
  // systemd asks polkit, which asks the user through the desktop's authentication agent.
  sd_bus_set_allow_interactive_authorization(bus.get(), 1);

  const std::string unit(hub_unit);
  BusError error;
  sd_bus_message* raw_reply = nullptr;
  const int r = sd_bus_call_method(bus.get(), systemd_name, manager_path, manager_interface, method, &error.error,
                                   &raw_reply, "ss", unit.c_str(), "replace");
  if (r < 0) return std::unexpected(error.text(r));
  sd_bus_message_unref(raw_reply);
  return {};
}

std::string service_refusal_line(std::string_view action, std::string_view detail) {
  return "ovik-hub-tray: could not " + std::string(action) + " the hub service: " + std::string(detail) + "\n";
}

void run_sc_elevated(std::string_view action) {
  try {
    std::thread([action = std::string(action)] {
      if (auto done = change_hub_service(action); !done) {
        std::fputs(service_refusal_line(action, done.error()).c_str(), stderr);
      }
    }).detach();
  } catch (...) {
    // No thread, no command: like a command that could not be started, dropped.
  }
}

}  // namespace tray
