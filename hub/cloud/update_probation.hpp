#pragma once

// The update probation: a freshly installed version must reach the cloud within ten minutes, or
// the hub puts the previous binary back, skip-lists the version and restarts into the old one.
// The installing run writes update.probation under the state base just before it restarts;
// every run reads it every 30 seconds and decides.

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

struct ProbationMarker {
  std::string from;
  std::string to;
  std::int64_t deadline = 0;  // Unix ms
};

// Writes FROM (this release), TO and DEADLINE (now + 10 minutes) and logs; nothing when `to` is
// this release. Marks `state` so that this run's own watch leaves the marker alone.
void record_update_probation(const std::filesystem::path& base, std::string_view to, ReleaseInstallState& state,
                             std::int64_t now_ms);
void record_update_probation(const std::filesystem::path& base, std::string_view to, ReleaseInstallState& state);

std::optional<ProbationMarker> parse_probation_marker(std::string_view text);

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
};

// One reading: clears a foreign marker, ends the probation once the cloud was reached, or rolls
// back at the deadline; logs what it did.
void check_update_probation(const ProbationWatch& watch);

// Runs for the life of the run time; started once by the hub run.
boost::asio::awaitable<void> watch_update_probation(std::shared_ptr<CloudContext> ctx);

}  // namespace hub
