/*
 * Controls the hub's systemd unit for the app. Starting, stopping and auto-start go straight to
 * systemd over a fresh connection per call, and their outcome is decided by the state systemd
 * reports afterwards rather than by the answer to the request. Removal needs root, so it goes
 * through run_hub_admin, which installation uses as well. The handlers at the end turn these
 * outcomes into answers for the app's calls.
 */
#include "app/native/hub_service.hpp"

#include <unistd.h>

#include <fmt/format.h>

#include <thread>

#include "app/native/built_in_settings.hpp"
#include "app/native/child_process.hpp"
#include "common/systemd_manager.hpp"
#include "common/utf8_text.hpp"

namespace app::native {

using common::hub_unit;
using common::SystemdManager;

namespace {

constexpr std::string_view start_action = "start the hub service";
constexpr std::string_view stop_action = "stop the hub service";
constexpr std::string_view auto_start_action = "change the hub service's auto-start";
constexpr std::string_view remove_action = "remove the hub service";

// A failed query counts as not running, and unit_stopped counts it as not stopped, so the two are
// not opposites: with no answer from systemd both are false.
bool unit_running(const SystemdManager& systemd) {
  const auto state = systemd.unit_state(hub_unit);
  return state && state->running();
}

// Stopped as systemd reports it: a unit it cannot tell about is not known to be stopped.
bool unit_stopped(const SystemdManager& systemd) {
  const auto state = systemd.unit_state(hub_unit);
  return state && state->stopped();
}

// Looks up to `polls` times, `pause` apart, until `done`; then once more for the verdict.
template <typename Done>
bool settles(int polls, const Pause& pause, Done done) {
  // With 3 polls and a state that never comes, this looks and pauses three times, and a fourth
  // look decides. `done` also runs again after it has succeeded, so it must be a plain query that
  // can be repeated.
  for (int i = 0; i < polls && !done(); ++i) pause(poll_interval);
  return done();
}

}  // namespace

void sleep_pause(std::chrono::milliseconds interval) {
  std::this_thread::sleep_for(interval);
}

std::string could_not(std::string_view action, std::string_view detail) {
  return fmt::format("Could not {}: {}", action, detail);
}

std::expected<void, std::string> run_hub_admin(const std::vector<std::string>& args, int stdin_fd) {
  const std::string admin(hub_admin_program());
  std::string program = admin;
  std::vector<std::string> words = args;
  // pkexec runs the helper with a clean environment, as root, once polkit has the user's approval.
  if (::geteuid() != 0) {
    program = "pkexec";
    // pkexec takes the program to run as its first argument, so {"remove"} becomes {admin,
    // "remove"}. A caller that is already root runs the helper directly with the words unchanged.
    words.insert(words.begin(), admin);
  }
  const auto outcome = run_process(program, words, stdin_fd);
  if (!outcome) return std::unexpected(fmt::format("{} could not be started ({})", program, outcome.error()));
  if (outcome->exit_code == 0) return {};
  // The helper's own error line, trimmed, as text even when its bytes are not all UTF-8.
  std::string_view err = outcome->err;
  // Spelled out for the six ASCII blanks, so the result does not depend on the locale or on the
  // sign of a char above 127.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!err.empty() && blank(err.front())) err.remove_prefix(1);
  while (!err.empty() && blank(err.back())) err.remove_suffix(1);
  std::string detail = common::decode_utf8_lossy(err);
  // A helper that fails without a word still gives a reason, such as "pkexec ended with exit code
  // 126".
  if (detail.empty()) detail = fmt::format("{} ended with exit code {}", program, outcome->exit_code);
  return std::unexpected(detail);
}

std::expected<std::string, std::string> start_hub_service(const Pause& pause) {
  const auto systemd = SystemdManager::connect(true);
  if (!systemd) return std::unexpected(could_not(start_action, systemd.error()));
  const auto asked = systemd->start(hub_unit);
  // Judged by what systemd reports afterwards: a refused call leaves the unit as it was.
  if (!asked && !unit_running(*systemd)) return std::unexpected(could_not(start_action, asked.error()));
  // An accepted request does not mean the unit is up yet, so the state is polled. If it was
  // already running, the first look ends the wait without a pause.
  if (!settles(change_polls, pause, [&] { return unit_running(*systemd); })) {
    return std::unexpected(could_not(start_action, "the hub service did not reach the running state"));
  }
  return "Hub service started.";
}

std::expected<std::string, std::string> stop_hub_service(const Pause& pause) {
  const auto systemd = SystemdManager::connect(true);
  if (!systemd) return std::unexpected(could_not(stop_action, systemd.error()));
  const auto asked = systemd->stop(hub_unit);
  // A unit that is not there or not running is stopped, whatever the call answered.
  if (!asked && !unit_stopped(*systemd)) return std::unexpected(could_not(stop_action, asked.error()));
  if (!settles(change_polls, pause, [&] { return unit_stopped(*systemd); })) {
    return std::unexpected(could_not(stop_action, "the hub service did not stop"));
  }
  return "Hub service stopped.";
}

std::expected<std::string, std::string> set_hub_auto_start(bool enabled) {
  const auto systemd = SystemdManager::connect(true);
  if (!systemd) return std::unexpected(could_not(auto_start_action, systemd.error()));
  auto asked = enabled ? systemd->enable(hub_unit) : systemd->disable(hub_unit);
  // Reload runs only after an accepted change, and `asked` then holds the first error of the two
  // calls.
  if (asked) asked = systemd->reload();
  const std::string_view wanted = enabled ? "enabled" : "disabled";
  // The reported state has the last word: a refused enable still succeeds if the unit is already
  // "enabled", while a state that is neither word, or cannot be read, fails both ways.
  if (const auto state = systemd->unit_file_state(hub_unit); !state || *state != wanted) {
    return std::unexpected(
        could_not(auto_start_action, asked ? "the auto-start setting did not change" : asked.error()));
  }
  return enabled ? "The hub will start with this computer." : "The hub will only start when told to.";
}

std::expected<std::string, std::string> remove_hub_service() {
  // run_hub_admin returns the bare detail, so the prefix is added here, once.
  if (auto removed = run_hub_admin({"remove"}); !removed)
    return std::unexpected(could_not(remove_action, removed.error()));
  return "Hub service stopped and removed.";
}

namespace {

// The success text becomes a JSON string; an error stays plain text, already worded for the user.
Answer answer_of(std::expected<std::string, std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return nlohmann::ordered_json(std::move(*outcome));
}

}  // namespace

Answer hub_service_start(const NativeCall&) {
  return answer_of(start_hub_service(sleep_pause));
}

Answer hub_service_stop(const NativeCall&) {
  return answer_of(stop_hub_service(sleep_pause));
}

Answer hub_service_set_auto_start(const NativeCall& call) {
  // Read before systemd is contacted, so a call without a usable flag changes nothing.
  const auto enabled = CallArgs(call).boolean("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  return answer_of(set_hub_auto_start(*enabled));
}

Answer hub_service_remove(const NativeCall&) {
  return answer_of(remove_hub_service());
}

}  // namespace app::native
