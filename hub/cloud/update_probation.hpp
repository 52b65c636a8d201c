#pragma once

// The update probation: a freshly installed version must reach the cloud within ten minutes, or
// the hub puts the previous binary back, skip-lists the version and restarts into the old one.
// The installing run writes update.probation under the state base just before it restarts;
// every run reads it every 30 seconds and decides.
//
// A release that crashes or hangs at start cannot judge itself, so the release before it judges
// it from outside: while the probation runs, the previous binary has a second name beside the
// binary, <stem>.judge, which the service's unit runs after every stop of the service. A run that
// systemd saw fail (an exit code, a signal, its watchdog, its start time-out) is counted in the
// marker; the third, or any past the deadline, rolls the release back before systemd starts the
// service again. Only a release that has this judge makes the second name, so whatever the unit
// finds under it knows what to do.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

namespace hub {

struct CloudContext;
struct ReleaseInstallState;

inline constexpr std::string_view probation_file = "update.probation";
inline constexpr std::int64_t probation_minutes = 10;
inline constexpr auto update_probation_period = std::chrono::seconds(30);  // between readings of the marker
// Failed runs of a release on probation; the last one rolls it back.
inline constexpr std::uint32_t probation_failed_runs = 3;

struct ProbationMarker {
  std::string from;
  std::string to;
  std::int64_t deadline = 0;      // Unix ms
  std::uint32_t failed_runs = 0;  // FAILED, counted by the judge; absent is 0
};

// Writes FROM (this release), TO and DEADLINE (now + 10 minutes) and logs; nothing when `to` is
// this release. Marks `state` so that this run's own watch leaves the marker alone. With the
// binary just installed, its previous release (<stem>.prev) also takes the judge's name.
void record_update_probation(const std::filesystem::path& base, std::string_view to, ReleaseInstallState& state,
                             std::int64_t now_ms, const std::optional<std::filesystem::path>& binary = std::nullopt);
// The running binary's own install, at the wall clock's time.
void record_update_probation(const std::filesystem::path& base, std::string_view to, ReleaseInstallState& state);

std::optional<ProbationMarker> parse_probation_marker(std::string_view text);
std::string probation_marker_text(const ProbationMarker& marker);

// <folder>/<stem>.judge beside `binary`.
std::filesystem::path probation_judge_path(const std::filesystem::path& binary);

// Puts <stem>.prev back in place of `binary`, through <binary with the extension rollback-tmp>.
std::expected<void, std::string> rollback_binary(const std::filesystem::path& binary);

// What one reading of the marker works with.
struct ProbationWatch {
  std::filesystem::path base;
  std::string running_version;
  std::int64_t started_ms = 0;
  std::function<std::int64_t()> now_ms;
  // Unix ms of the last post the cloud accepted (0 before the first): the version reached it.
  std::function<std::int64_t()> last_cloud_contact_ms;
  // True once this run wrote a marker of its own.
  std::function<bool()> marker_written_here;
  std::function<std::expected<void, std::string>()> rollback;
  std::function<void()> restart;
  // The judge's name, removed with the marker; empty when the running binary is not known.
  std::filesystem::path judge;
};

// One reading: clears a foreign marker, ends the probation once the cloud was reached, or rolls
// back at the deadline; logs what it did.
void check_update_probation(const ProbationWatch& watch);

// How the service's run ended, as systemd tells the commands it runs after a stop
// (SERVICE_RESULT, EXIT_CODE, EXIT_STATUS).
struct ServiceRunEnd {
  std::string result;  // "success" for a stop asked for and done; empty when not told
  std::string code;
  std::string status;
};

// What the judge works with: the service's binary (the judge's own name without ".judge"), the
// judge's own version, which must be the marker's FROM, and the clock.
struct ProbationJudge {
  std::filesystem::path base;
  std::filesystem::path binary;
  std::string own_version;
  std::int64_t now_ms = 0;
  ServiceRunEnd end;
};

// One judgement after a stop: a failed run of the release on probation is counted in the marker;
// the last one allowed, or one past the deadline, skip-lists the release and puts the judge's own
// release back in place, for systemd to start. Logs what it did.
void judge_probation_end(const ProbationJudge& judge);

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> watch_update_probation(std::shared_ptr<CloudContext> ctx);

}  // namespace hub
