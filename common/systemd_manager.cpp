/*
 * Talks to systemd's manager over the system bus through sd-bus. connect opens the bus and sets
 * its timeout and prompting once, and the calls made later on that connection inherit both.
 * Queries go through answer_of, starts and stops through change, and enabling and disabling
 * through change_unit_files, which builds its message by hand because it carries a list. Errors
 * and replies live in small owners that free them on every return path, so strings taken from a
 * reply are copied out before it goes.
 */
#include "common/systemd_manager.hpp"

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace common {
namespace {

constexpr const char* systemd_name = "org.freedesktop.systemd1";
constexpr const char* manager_path = "/org/freedesktop/systemd1";
constexpr const char* manager_interface = "org.freedesktop.systemd1.Manager";
constexpr const char* unit_interface = "org.freedesktop.systemd1.Unit";

// A query or a reload answers within seconds, but a systemd busy starting or reloading units can
// take longer: sd-bus's own default, which systemctl waits too, so that a slow answer is not taken
// for a missing unit (the tray would report the hub's service gone). A change may wait on a
// person at a prompt.
constexpr std::uint64_t query_timeout_us = 25'000'000;
// 300,000,000 microseconds are five minutes.
constexpr std::uint64_t interactive_timeout_us = 300'000'000;

// Owns the error sd-bus fills in. text() takes the negative result of the failed call and prefers
// the message, then the error's name, then the errno text, since a local failure may leave the
// error unset.
struct BusError {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  BusError() = default;
  BusError(const BusError&) = delete;
  BusError& operator=(const BusError&) = delete;
  ~BusError() { sd_bus_error_free(&error); }
  std::string text(int r) const {
    if (error.message != nullptr && *error.message != '\0') return error.message;
    if (error.name != nullptr) return error.name;
    return std::strerror(-r);
  }
};

// Holds one reference to a message and drops it at the end of the scope; sd-bus accepts null
// there, so a call that gave no reply needs no special case.
struct Reply {
  sd_bus_message* m = nullptr;
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { sd_bus_message_unref(m); }
};

}  // namespace

void SystemdManager::BusDeleter::operator()(sd_bus* bus) const {
  // Flushes before closing, so that messages still queued are sent.
  sd_bus_flush_close_unref(bus);
}

std::expected<SystemdManager, std::string> SystemdManager::connect(bool interactive) {
  sd_bus* bus = nullptr;
  if (const int r = sd_bus_open_system(&bus); r < 0) {
    return std::unexpected(std::string("the system bus is not reachable (") + std::strerror(-r) + ")");
  }
  // From here the manager owns the bus; the raw pointer is used below only to set it up.
  SystemdManager manager(bus);
  sd_bus_set_method_call_timeout(bus, interactive ? interactive_timeout_us : query_timeout_us);
  sd_bus_set_allow_interactive_authorization(bus, interactive ? 1 : 0);
  return manager;
}

// The one answer ("o" or "s") of a manager method called with the unit's name.
std::expected<std::string, std::string> SystemdManager::answer_of(const char* method, std::string_view unit,
                                                                  const char* type) const {
  // A string_view need not end in a zero byte, which the C call requires, hence the copy.
  const std::string name(unit);
  BusError error;
  Reply reply;
  if (const int r = sd_bus_call_method(bus_.get(), systemd_name, manager_path, manager_interface, method, &error.error,
                                       &reply.m, "s", name.c_str());
      r < 0) {
    return std::unexpected(error.text(r));
  }
  const char* answer = nullptr;
  if (const int r = sd_bus_message_read(reply.m, type, &answer); r < 0) return std::unexpected(std::strerror(-r));
  // The answer points into the reply's memory, which is freed on return, so it is copied.
  return std::string(answer);
}

std::expected<UnitState, std::string> SystemdManager::unit_state(std::string_view unit) const {
  // LoadUnit rather than GetUnit: systemd unloads a stopped unit that nothing refers to, and such
  // a unit is still installed.
  const auto path = answer_of("LoadUnit", unit, "o");
  if (!path) return std::unexpected(path.error());

  UnitState state;
  const std::pair<const char*, std::string*> properties[] = {{"LoadState", &state.load_state},
                                                             {"ActiveState", &state.active_state}};
  // Each property is a separate call, so the two values are not one snapshot: the unit may change
  // state between them. The first failure drops the whole result.
  for (const auto& [property, into] : properties) {
    BusError property_error;
    char* value = nullptr;
    if (const int r = sd_bus_get_property_string(bus_.get(), systemd_name, path->c_str(), unit_interface, property,
                                                 &property_error.error, &value);
        r < 0) {
      return std::unexpected(property_error.text(r));
    }
    *into = value;
    // sd-bus hands over this string, and the caller must free it.
    std::free(value);
  }
  return state;
}

std::expected<std::string, std::string> SystemdManager::unit_file_state(std::string_view unit) const {
  return answer_of("GetUnitFileState", unit, "s");
}

// Success means systemd accepted the job. Its reply, the job's object path, is not read, so a unit
// that fails later is seen only through unit_state.
std::expected<void, std::string> SystemdManager::change(const char* method, std::string_view unit) const {
  const std::string name(unit);
  BusError error;
  Reply reply;
  if (const int r = sd_bus_call_method(bus_.get(), systemd_name, manager_path, manager_interface, method, &error.error,
                                       &reply.m, "ss", name.c_str(), "replace");
      r < 0) {
    return std::unexpected(error.text(r));
  }
  return {};
}

std::expected<void, std::string> SystemdManager::start(std::string_view unit) const {
  return change("StartUnit", unit);
}

std::expected<void, std::string> SystemdManager::stop(std::string_view unit) const {
  return change("StopUnit", unit);
}

std::expected<void, std::string> SystemdManager::change_unit_files(const char* method, std::string_view unit,
                                                                   bool enabling) const {
  const std::string name(unit);
  // sd-bus reads the list up to the null pointer at its end.
  const char* names[] = {name.c_str(), nullptr};
  BusError error;
  Reply reply;
  sd_bus_message* call = nullptr;
  int r = sd_bus_message_new_method_call(bus_.get(), &call, systemd_name, manager_path, manager_interface, method);
  // Takes the reference before any check, so the early returns below free the message too. If
  // creating it failed, call is null and the appends are skipped.
  Reply request;
  request.m = call;
  // Not for this boot only; and, when enabling, replacing links that point elsewhere.
  if (r >= 0) r = sd_bus_message_append_strv(call, const_cast<char**>(names));
  // The first flag is "runtime", 0 for a lasting change; the second, "force", exists only when
  // enabling, so the signatures differ and a wrong count would be refused.
  if (r >= 0) r = enabling ? sd_bus_message_append(call, "bb", 0, 1) : sd_bus_message_append(call, "b", 0);
  if (r < 0) return std::unexpected(std::string(std::strerror(-r)));
  // A timeout of 0 means the one set in connect.
  if (r = sd_bus_call(bus_.get(), call, 0, &error.error, &reply.m); r < 0) return std::unexpected(error.text(r));
  return {};
}

std::expected<void, std::string> SystemdManager::enable(std::string_view unit) const {
  return change_unit_files("EnableUnitFiles", unit, true);
}

std::expected<void, std::string> SystemdManager::disable(std::string_view unit) const {
  return change_unit_files("DisableUnitFiles", unit, false);
}

// Waits for systemd's reply, within the connection's timeout.
std::expected<void, std::string> SystemdManager::reload() const {
  BusError error;
  Reply reply;
  if (const int r = sd_bus_call_method(bus_.get(), systemd_name, manager_path, manager_interface, "Reload",
                                       &error.error, &reply.m, "");
      r < 0) {
    return std::unexpected(error.text(r));
  }
  return {};
}

}  // namespace common
