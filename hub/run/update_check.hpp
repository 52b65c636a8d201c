#pragma once

// The update check: once a week the hub asks the release host for its newest release, keeps a
// newer one as the available update (status view, check-in), installs it by itself when the
// vessel allows automatic updates and nothing aboard could suffer from a restart, and then
// refreshes the web app.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/self_update.hpp"
#include "hub/cloud/web_refresh.hpp"

namespace hub {

struct HubContext;
class CloudHttpClient;

inline constexpr std::chrono::seconds update_check_interval{604'800};  // seven days between passes
inline constexpr unsigned quiet_window_start_hour = 2;                 // first local hour an install may run
inline constexpr unsigned quiet_window_end_hour = 5;                   // not included
inline constexpr std::int64_t alarm_hold_ms = 7'200'000;               // an alarm blocks installs for 2 h
inline constexpr std::chrono::milliseconds auto_restart_delay{250};
// The release page is only followed for its address; its body is not used but may be large.
inline constexpr std::size_t release_page_cap = 4'194'304;

// The version of a release page address ending in "/tag/daemon-v<version>", unchanged; none for
// any other tag or a version that does not parse.
std::optional<std::string> release_tag_version(std::string_view location);

// What the automatic-update gate judges, gathered once per pass.
struct AutoUpdateFacts {
  std::optional<bool> auto_update;  // none: the vessel's setting has not reached this hub yet
  bool skip_listed = false;
  bool alarm_recent = false;
  bool close_unconfirmed = false;
  bool watering = false;
  bool watch_armed = false;
  std::optional<unsigned> local_hour;  // none: the local time is not known
};

// Whether `hour` lies in [start, end), a window across midnight when start is above end; hours
// of 24 and above, and an empty window, count as outside.
bool in_quiet_window(unsigned hour, unsigned start, unsigned end);

// The first reason that forbids an automatic install, or none.
std::optional<std::string_view> auto_update_block_reason(const AutoUpdateFacts& facts);

// The hour of a Unix time (ms) in the machine's time zone (TZ), or none when it cannot be converted.
std::optional<unsigned> local_hour_of(std::int64_t unix_ms);

using LocalHour = std::function<std::optional<unsigned>(std::int64_t unix_ms)>;

// Asks the latest-release location and stores the newer version (or none) as the available
// update, logging a change; a failed request or an unusable answer keeps the stored value.
boost::asio::awaitable<void> check_latest_release(const CloudHttpClient& client, HubContext& ctx,
                                                  std::string running_version, std::string latest_url);

// The gate's facts for `available`, each lock taken in turn (the valve close records and the
// LinkTap state together, in that order).
boost::asio::awaitable<AutoUpdateFacts> gather_auto_update_facts(HubContext& ctx, std::string available,
                                                                 const LocalHour& local_hour);

// What one pass works with; the hub's own is built_in_update_check.
struct UpdateCheck {
  std::string latest_url;
  std::string running_version;
  LocalHour local_hour = local_hour_of;
  // The automatic install with the task's client, and after one the probation, the pause and the
  // restart into it.
  std::function<boost::asio::awaitable<InstallOutcome>(const CloudHttpClient&)> install;
  std::function<boost::asio::awaitable<void>(std::string installed)> restart_into;
  WebChannel web;
};

UpdateCheck built_in_update_check(const std::filesystem::path& state_base);

// One pass: the release check, the gate and perhaps the install, then the web app refresh unless
// `web_refresh` is false. False when the web refresh's client could not be built, which ends the
// task.
boost::asio::awaitable<bool> update_check_pass(HubContext& ctx, const CloudHttpClient& client, const UpdateCheck& check,
                                               bool web_refresh);

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> update_check_loop(std::shared_ptr<HubContext> ctx);

}  // namespace hub
