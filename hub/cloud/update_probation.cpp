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

}  // namespace

void record_update_probation(const fs::path& base, std::string_view to, ReleaseInstallState& state,
                             std::int64_t now_ms) {
  if (to == hub_version) return;
  const std::int64_t deadline = (now_ms < 0 ? 0 : now_ms) + probation_ms;
  // Set before the file exists, so that this run's watch can never take the marker for a foreign one.
  state.probation_recorded = true;
  const auto text = fmt::format("FROM={}\nTO={}\nDEADLINE={}\n", hub_version, to, deadline);
  if (auto written = replace_file(base / probation_file, text); !written) {
    log_line(fmt::format("hub: could not record the update probation ({}) - {} installs WITHOUT a rollback",
                         written.error(), to));
    return;
  }
  log_line(fmt::format("hub: {} is on probation for {} minutes - it must report to the cloud or be rolled back", to,
                       probation_minutes));
}

void record_update_probation(const fs::path& base, std::string_view to, ReleaseInstallState& state) {
  record_update_probation(base, to, state, system_wall_ms());
}

std::optional<ProbationMarker> parse_probation_marker(std::string_view text) {
  std::optional<std::string> from, to;
  std::optional<std::int64_t> deadline;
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
    }
  }
  if (!from || !to || from->empty() || to->empty() || !deadline_seen || !deadline || *from == *to) {
    return std::nullopt;
  }
  return ProbationMarker{std::move(*from), std::move(*to), *deadline};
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
    log_line(fmt::format("hub: clearing a probation marker for {} while running {} - nothing to watch", marker->to,
                         watch.running_version));
    return;
  }
  if (watch.last_cloud_contact_ms() >= watch.started_ms) {
    remove_marker(watch.base);
    log_line(fmt::format("hub: {} reported to the cloud - probation over, it is the version now", marker->to));
    return;
  }
  if (watch.now_ms() < marker->deadline) return;

  record_update_skip(watch.base, marker->to);
  log_line(fmt::format("hub: {} never reported to the cloud within {} minutes - ROLLING BACK to {}", marker->to,
                       probation_minutes, marker->from));
  const auto rolled_back = watch.rollback();
  remove_marker(watch.base);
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
  for (;;) {
    check_update_probation(watch);
    co_await sleep_for(update_probation_period);
  }
}

}  // namespace hub
