#include "hub/cloud/update_probation.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "common/utf8_text.hpp"
#include "hub/cloud/cloud_context.hpp"
#include "hub/cloud/release_install_state.hpp"
#include "hub/cloud/release_process.hpp"
#include "hub/cloud/self_update.hpp"
#include "hub/cloud/update_files.hpp"
#include "hub/cloud/update_versions.hpp"
#include "hub/core/async_sync.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/numbers.hpp"
#include "hub/core/process_start.hpp"
#include "hub/core/text.hpp"
#include "hub/version.hpp"

namespace hub {
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t probation_ms = probation_minutes * 60'000;
constexpr std::size_t marker_cap = 65'536;

void remove_marker(const fs::path& base) {
  std::error_code ec;
  fs::remove(base / probation_file, ec);
}

void remove_judge(const fs::path& judge) {
  if (judge.empty()) return;
  std::error_code ec;
  fs::remove(judge, ec);
}

// The previous release, just kept as <stem>.prev by the install, takes the judge's name too (a
// second name of the same file: no copy, and it goes with the probation).
void keep_judge(const fs::path& binary) {
  const fs::path previous = update_paths(binary).previous;
  const fs::path judge = probation_judge_path(binary);
  remove_judge(judge);
  if (::link(previous.c_str(), judge.c_str()) != 0) {
    log_line(
        fmt::format("hub: could not keep {} to judge the new release ({}) - a release that fails at start is "
                    "not rolled back",
                    previous.string(), std::error_code(errno, std::generic_category()).message()));
    return;
  }
  (void)sync_folder(judge.parent_path());
}

// What systemd said of a failed run, for the log: "exit-code (exited 1)", "watchdog (killed ABRT)".
std::string run_end_text(const ServiceRunEnd& end) {
  std::string how = end.code;
  if (!end.status.empty()) how += (how.empty() ? "" : " ") + end.status;
  return how.empty() ? end.result : fmt::format("{} ({})", end.result, how);
}

}  // namespace

void record_update_probation(const fs::path& base, std::string_view to, ReleaseInstallState& state, std::int64_t now_ms,
                             const std::optional<fs::path>& binary) {
  if (to == hub_version) return;
  const std::int64_t deadline = (now_ms < 0 ? 0 : now_ms) + probation_ms;
  // Set before the file exists, so that this run's watch can never take the marker for a foreign one.
  state.probation_recorded = true;
  if (binary) keep_judge(*binary);
  const auto text = probation_marker_text({std::string(hub_version), std::string(to), deadline, 0});
  if (auto written = replace_file(base / probation_file, text); !written) {
    log_line(fmt::format("hub: could not record the update probation ({}) - {} installs WITHOUT a rollback",
                         written.error(), to));
    return;
  }
  log_line(fmt::format("hub: {} is on probation for {} minutes - it must report to the cloud or be rolled back", to,
                       probation_minutes));
}

void record_update_probation(const fs::path& base, std::string_view to, ReleaseInstallState& state) {
  std::optional<fs::path> binary;
  if (auto running = running_binary_path()) binary = std::move(*running);
  record_update_probation(base, to, state, system_wall_ms(), binary);
}

std::optional<ProbationMarker> parse_probation_marker(std::string_view text) {
  std::optional<std::string> from, to;
  std::optional<std::int64_t> deadline;
  std::uint32_t failed = 0;
  bool deadline_seen = false;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    const auto key = trim_unicode(line.substr(0, eq));
    const auto value = trim_unicode(line.substr(eq + 1));
    if (key == "FROM") {
      from = std::string(value);
    } else if (key == "TO") {
      to = std::string(value);
    } else if (key == "DEADLINE") {
      deadline_seen = true;
      deadline = parse_integer<std::int64_t>(value);
    } else if (key == "FAILED") {
      // A count that does not read counts as none: the judge only ever adds to it.
      failed = parse_integer<std::uint32_t>(value).value_or(0);
    }
  }
  if (!from || !to || from->empty() || to->empty() || !deadline_seen || !deadline || *from == *to) {
    return std::nullopt;
  }
  return ProbationMarker{std::move(*from), std::move(*to), *deadline, failed};
}

std::string probation_marker_text(const ProbationMarker& marker) {
  std::string text = fmt::format("FROM={}\nTO={}\nDEADLINE={}\n", marker.from, marker.to, marker.deadline);
  if (marker.failed_runs != 0) text += fmt::format("FAILED={}\n", marker.failed_runs);
  return text;
}

fs::path probation_judge_path(const fs::path& binary) {
  const fs::path previous = update_paths(binary).previous;
  fs::path judge = previous;
  judge.replace_extension("judge");
  return judge;
}

std::expected<void, std::string> rollback_binary(const fs::path& binary) {
  const UpdatePaths paths = update_paths(binary);
  // Only a file of its own is put back: a link put where the previous binary belongs is not.
  struct stat previous {};
  if (::lstat(paths.previous.c_str(), &previous) != 0 || !S_ISREG(previous.st_mode)) {
    return std::unexpected("there is no previous version to roll back to");
  }
  (void)sync_file(paths.previous);
  // The binary's path names a runnable binary at every moment: the failed one gets its aside name
  // as a second one, and the previous one replaces it in a single rename.
  fs::path aside = binary;
  aside.replace_extension("rollback-tmp");
  std::error_code ec;
  fs::remove(aside, ec);
  if (::link(binary.c_str(), aside.c_str()) != 0) {
    return std::unexpected("could not move the current binary aside: " +
                           std::error_code(errno, std::generic_category()).message());
  }
  if (fs::rename(paths.previous, paths.current, ec); ec) {
    std::error_code ignored;
    fs::remove(aside, ignored);
    return std::unexpected("could not restore the previous binary: " + ec.message());
  }
  fs::remove(aside, ec);
  (void)sync_folder(paths.current.parent_path());
  return {};
}

void check_update_probation(const ProbationWatch& watch) {
  // This run is restarting into the version it just recorded: the marker is the next run's.
  if (watch.marker_written_here()) return;
  const auto text = read_small_file(watch.base / probation_file, marker_cap);
  if (!text || !common::is_valid_utf8(*text)) return;
  const auto marker = parse_probation_marker(*text);
  if (!marker) return;

  if (marker->to != watch.running_version) {
    remove_marker(watch.base);
    remove_judge(watch.judge);
    log_line(fmt::format("hub: clearing a probation marker for {} while running {} - nothing to watch", marker->to,
                         watch.running_version));
    return;
  }
  if (watch.last_cloud_contact_ms() >= watch.started_ms) {
    remove_marker(watch.base);
    remove_judge(watch.judge);
    log_line(fmt::format("hub: {} reported to the cloud - probation over, it is the version now", marker->to));
    return;
  }
  if (watch.now_ms() < marker->deadline) return;

  record_update_skip(watch.base, marker->to);
  log_line(fmt::format("hub: {} never reported to the cloud within {} minutes - ROLLING BACK to {}", marker->to,
                       probation_minutes, marker->from));
  const auto rolled_back = watch.rollback();
  remove_marker(watch.base);
  remove_judge(watch.judge);
  if (!rolled_back) {
    log_line(fmt::format("hub: could not roll back to {} ({}) - staying on {}", marker->from, rolled_back.error(),
                         watch.running_version));
    return;
  }
  watch.restart();
  log_line(fmt::format("hub: rolled back to {}; restarting into it", marker->from));
}

boost::asio::awaitable<void> watch_update_probation(std::shared_ptr<CloudContext> ctx) {
  ProbationWatch watch;
  watch.base = ctx->state_base;
  watch.running_version = std::string(hub_version);
  watch.now_ms = ctx->wall_now;
  watch.started_ms = watch.now_ms();
  watch.last_cloud_contact_ms = [ctx] { return ctx->last_cloud_contact_ms.load(); };
  watch.marker_written_here = [] { return release_install_state().probation_recorded.load(); };
  watch.rollback = []() -> std::expected<void, std::string> {
    const auto binary = running_binary_path();
    if (!binary) return std::unexpected("could not locate the running binary: " + binary.error());
    return rollback_binary(*binary);
  };
  watch.restart = [] { restart_hub_service(); };
  if (const auto binary = running_binary_path()) watch.judge = probation_judge_path(*binary);
  for (;;) {
    check_update_probation(watch);
    co_await sleep_for(update_probation_period);
  }
}

void judge_probation_end(const ProbationJudge& judge) {
  const auto text = read_small_file(judge.base / probation_file, marker_cap);
  if (!text || !common::is_valid_utf8(*text)) return;
  auto marker = parse_probation_marker(*text);
  // Not this release's probation to judge (the judge is the release the new one replaced).
  if (!marker || marker->from != judge.own_version) return;
  // A stop that was asked for and went well, or a run of which systemd said nothing.
  if (judge.end.result.empty() || judge.end.result == "success") return;

  const std::uint32_t failed = marker->failed_runs + 1;
  const std::string why = run_end_text(judge.end);
  const bool past_deadline = judge.now_ms >= marker->deadline;
  if (failed < probation_failed_runs && !past_deadline) {
    marker->failed_runs = failed;
    if (auto written = replace_file(judge.base / probation_file, probation_marker_text(*marker)); !written) {
      log_line(fmt::format("hub: could not count a failed run of {} on probation ({})", marker->to, written.error()));
      return;
    }
    log_line(fmt::format("hub: {} failed a run on probation: {} - {} of {} before it is rolled back", marker->to, why,
                         failed, probation_failed_runs));
    return;
  }

  record_update_skip(judge.base, marker->to);
  if (past_deadline) {
    log_line(fmt::format("hub: {} failed a run on probation ({}) past its deadline - ROLLING BACK to {}", marker->to,
                         why, marker->from));
  } else {
    log_line(fmt::format("hub: {} failed {} runs on probation (the last: {}) - ROLLING BACK to {}", marker->to, failed,
                         why, marker->from));
  }
  const auto rolled_back = rollback_binary(judge.binary);
  remove_marker(judge.base);
  remove_judge(probation_judge_path(judge.binary));
  if (!rolled_back) {
    log_line(fmt::format("hub: could not roll back to {} ({}) - staying on {}", marker->from, rolled_back.error(),
                         marker->to));
    return;
  }
  // systemd starts the service again after a failed run: the binary it starts is this one now.
  log_line(fmt::format("hub: rolled back to {}; the service starts it again", marker->from));
}

}  // namespace hub
