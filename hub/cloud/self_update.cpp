/*
 * Replaces the hub's own binary with a newer release and restarts into it. self_update_task goes
 * through install_release and install_release_once to install_release_from, which fetches and
 * checks the signed checksum list, downloads and checks the binary, runs it for its version and
 * swaps it in. install_release_once holds the lock of the shared ReleaseInstallState throughout,
 * so installs run one after another. A step that fails ends the install with a sentence for the
 * log and leaves the binary in use under its name.
 */
#include "hub/cloud/self_update.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/sha256.hpp"
#include "common/utf8_text.hpp"
#include "hub/built_in_addresses.hpp"
#include "hub/cloud/cloud_http.hpp"
#include "hub/cloud/key_sync.hpp"
#include "hub/cloud/release_fetch.hpp"
#include "hub/cloud/release_process.hpp"
#include "hub/cloud/update_files.hpp"
#include "hub/cloud/update_probation.hpp"
#include "hub/cloud/update_versions.hpp"
#include "hub/cloud/updater_signature.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/process_start.hpp"
#include "hub/core/runtime.hpp"
#include "hub/core/text.hpp"
#include "hub/version.hpp"

namespace hub {
namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

// The outcome's text depends on its kind: a sentence here, the new version after an install, and
// empty when the release is not newer.
InstallOutcome failed(std::string sentence) {
  return {InstallOutcome::Kind::failed, std::move(sentence)};
}

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Splits at runs of blanks, so double spaces give no empty words. The words are views into `line`
// and live no longer than its text.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; };
  while (i < line.size()) {
    while (i < line.size() && blank(line[i])) ++i;
    const auto start = i;
    while (i < line.size() && !blank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Writes the download as a new file only the hub's user may run, flushed to the disk; any earlier
// file of that name (or a link put there) is removed first, never followed.
std::expected<void, std::string> write_staged(const fs::path& staged, std::string_view bytes) {
  return write_new_file(staged, bytes, 0700);
}

// Uses the overload that reports instead of throwing, and ignores the report: this is cleanup, and
// a file that is not there is no error.
void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// The fetch's failure as the words after "could not fetch …: " and "download failed: ".
std::optional<std::string> fetch_problem(const std::expected<ReleaseFetch, CloudHttpFailure>& fetched) {
  // Two ways to fail: no answer at all, with the client's message, or an answer outside 200 to
  // 299, such as "HTTP 404". Callers may read the response body only after nullopt.
  if (!fetched) return fetched.error().message;
  if (fetched->response.status < 200 || fetched->response.status > 299) {
    return fmt::format("HTTP {}", fetched->response.status);
  }
  return std::nullopt;
}

asio::awaitable<std::expected<std::string, VersionRunFailure>> version_of(fs::path staged,
                                                                          std::chrono::milliseconds limit) {
  // The run blocks a thread until the binary ends: the blocking pool's, when there is one.
  auto* pool = blocking_pool_of(co_await asio::this_coro::executor);
  // Without a pool the check runs right here and holds up the calling thread until the binary ends
  // or `limit` has passed.
  if (pool == nullptr) co_return run_version_check(staged, limit);
  // The job owns its copy of the path, since it runs on another thread.
  auto job = [staged = std::move(staged), limit] { return run_version_check(staged, limit); };
  auto result = co_await run_blocking(*pool, std::move(job));
  co_return result;
}

}  // namespace

// The staged and previous files sit in the binary's own folder and so on its filesystem, which the
// hard link and the single rename need. /opt/app/hub gives /opt/app/hub.new and /opt/app/hub.prev.
// The stem drops the last extension, and a stem that is empty or not UTF-8 is replaced by a fixed
// name.
UpdatePaths update_paths(const fs::path& binary) {
  fs::path folder = binary.parent_path();
  if (folder.empty()) folder = ".";
  std::string stem = binary.stem().string();
  if (stem.empty() || !common::is_valid_utf8(stem)) stem = "ovik-hub";
  return {binary, folder / (stem + ".new"), folder / (stem + ".prev")};
}

ReleaseSource built_in_release_source() {
  return {std::string(release_download_base), std::string(release_asset_name), std::string(updater_public_key)};
}

std::optional<std::string> find_release_checksum(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const auto end = list.find('\n');
    std::string_view line = list.substr(0, end);
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto words = words_of(line);
    // A line counts when its last word is exactly the asset's name and its first is 64 hex digits;
    // others are passed over, and the first good line wins. The digest comes back in lower case.
    if (words.size() < 2 || words.back() != name) continue;
    const auto digest = words.front();
    if (digest.size() != 64) continue;
    bool hex = true;
    for (char c : digest) hex = hex && is_hex_digit(c);
    if (hex) return ascii_lower(digest);
  }
  return std::nullopt;
}

bool checksum_matches(std::string_view bytes, std::string_view expected) {
  expected = trim_unicode(expected);
  // The length is tested first, so an empty or cut-off digest cannot match. Lower-casing lets a
  // digest written in capitals match the computed one.
  return expected.size() == 64 && ascii_lower(expected) == common::sha256_hex(bytes);
}

// The order of the steps is the protection: nothing is read from the list before its signature
// holds, nothing is written to disk before the checksum matches, and the new binary is not run
// before both. The paths in use change only at the very end.
asio::awaitable<InstallOutcome> install_release_from(const CloudHttpClient& client, const ReleaseSource& source,
                                                     const fs::path& binary, std::string_view running_version,
                                                     std::chrono::milliseconds version_run_limit,
                                                     std::optional<fs::path> skip_list_base) {
  const UpdatePaths paths = update_paths(binary);

  std::string sums_url = source.download_base + "/SHA256SUMS";
  const auto sums = co_await fetch_release_file(client, std::move(sums_url), release_checksums_cap);
  if (const auto problem = fetch_problem(sums)) co_return failed("could not fetch checksums: " + *problem);

  // The checksum is trusted only once the list carries the updater key's signature.
  std::string signature_url = source.download_base + "/SHA256SUMS.minisig";
  const auto signature = co_await fetch_release_file(client, std::move(signature_url), release_signature_cap);
  if (const auto problem = fetch_problem(signature)) {
    co_return failed("could not fetch the checksums' signature: " + *problem);
  }
  // The signature is checked over the exact bytes received; the list must not be trimmed or
  // converted before that.
  const std::string& list = sums->response.body;
  if (auto verdict = verify_updater_signature(source.updater_key, list, signature->response.body); !verdict) {
    co_return failed("the release's checksums are not trusted: " + verdict.error());
  }

  // A list that is not valid UTF-8 is searched as if it were empty, so it ends in the "no
  // checksum" answer.
  const auto digest = find_release_checksum(common::is_valid_utf8(list) ? std::string_view(list) : "", source.asset);
  if (!digest) co_return failed(fmt::format("the release has no checksum for {}", source.asset));

  std::string asset_url = source.download_base + "/" + source.asset;
  auto download =
      co_await fetch_release_file(client, std::move(asset_url), release_binary_cap, release_download_timeout);
  if (const auto problem = fetch_problem(download)) co_return failed("download failed: " + *problem);
  const std::string& bytes = download->response.body;
  if (!checksum_matches(bytes, *digest)) co_return failed("the download did not match its published checksum");

  if (auto staged = write_staged(paths.staged, bytes); !staged) {
    co_return failed("could not stage the new binary: " + staged.error());
  }
  // Running the staged file proves that it starts on this machine and tells its version. A binary
  // that cannot run is deleted here, before the working one is touched.
  const auto version_run = co_await version_of(paths.staged, version_run_limit);
  if (!version_run) {
    remove_quietly(paths.staged);
    if (version_run.error() == VersionRunFailure::timed_out) {
      co_return failed(
          fmt::format("the downloaded binary did not finish its version check within {} seconds - it was "
                      "stopped and deleted",
                      std::chrono::duration_cast<std::chrono::seconds>(version_run_limit).count()));
    }
    co_return failed("the downloaded binary would not run its version check");
  }
  // The version is the binary's printed output, so the line end has to be trimmed off before it is
  // compared or stored.
  const std::string new_version(trim_unicode(common::decode_utf8_lossy(*version_run)));
  // An equal or older version stops here as well, so a validly signed older release cannot take
  // the hub back.
  if (!is_newer_version(new_version, running_version)) {
    remove_quietly(paths.staged);
    co_return InstallOutcome{InstallOutcome::Kind::not_newer, {}};
  }
  // Looks the version up in the list of those rolled back here, when the caller names a base
  // folder for it. Without this a release that failed once would be newer again and be installed
  // at the next request.
  if (skip_list_base && text_has_line(read_update_skip(*skip_list_base), new_version)) {
    remove_quietly(paths.staged);
    co_return failed(fmt::format("{} was rolled back here before - it is not installed again", new_version));
  }

  // The service's path names a runnable binary at every moment: the running one gets its second
  // name first, and the new one replaces it in a single rename. The folder is flushed after each
  // step, so that a power cut leaves one of the two states.
  remove_quietly(paths.previous);
  // A hard link gives the running binary a second name without copying it. link refuses a name
  // that already exists, which is why the earlier previous file is removed first.
  if (::link(paths.current.c_str(), paths.previous.c_str()) != 0) {
    // Saved at once, because the cleanup on the next line may change errno.
    const int error = errno;
    remove_quietly(paths.staged);
    co_return failed("could not back up the current binary: " + errno_text(error));
  }
  (void)sync_folder(paths.current.parent_path());
  // The rename moves the service's name to the new file in one step; the old file lives on under
  // its previous name, and the running process keeps using it. If the rename fails, `current` is
  // still the old binary, so the second name and the staged file are both cleared away.
  if (std::error_code ec; fs::rename(paths.staged, paths.current, ec), ec) {
    remove_quietly(paths.previous);
    remove_quietly(paths.staged);
    co_return failed("could not install the new binary: " + ec.message());
  }
  (void)sync_folder(paths.current.parent_path());
  co_return InstallOutcome{InstallOutcome::Kind::installed, new_version};
}

asio::awaitable<InstallOutcome> install_release_once(ReleaseInstallState& state, const CloudHttpClient& client,
                                                     const ReleaseSource& source, const fs::path& binary,
                                                     std::string_view running_version,
                                                     std::optional<fs::path> skip_list_base) {
  // Held until the outcome is known, so a second request waits for the first. It then compares
  // with what the first one installed: with 0.3.61 running and 0.4.0 just put on disk, another
  // 0.4.0 is not newer. Comparing with the running version would install it again and overwrite
  // the previous file, which still holds 0.3.61.
  auto installed = co_await state.installed.lock();
  const std::string on_disk = installed->value_or(std::string(running_version));
  auto outcome =
      co_await install_release_from(client, source, binary, on_disk, version_run_limit, std::move(skip_list_base));
  // Only a finished install moves the remembered version; after a failure the next attempt
  // compares with the same version as before.
  if (outcome.kind == InstallOutcome::Kind::installed) *installed = outcome.text;
  co_return outcome;
}

ReleaseInstallState& release_install_state() {
  // Built on first use and shared by the whole process; callers must use this one state, or their
  // installs would not wait for each other.
  static ReleaseInstallState state;
  return state;
}

asio::awaitable<InstallOutcome> install_release(const CloudHttpClient& client) {
  const auto binary = running_binary_path();
  if (!binary) co_return failed("could not locate the running binary: " + binary.error());
  const ReleaseSource source = built_in_release_source();
  auto outcome = co_await install_release_once(release_install_state(), client, source, *binary, hub_version);
  co_return outcome;
}

asio::awaitable<void> restart_into_installed(const fs::path& state_base, std::string_view installed,
                                             std::chrono::milliseconds delay) {
  // Recorded before the wait, so that the record is made even if the process ends during the
  // delay. `installed` is a view, so the caller must keep its text alive until this call has run.
  record_update_probation(state_base, installed, release_install_state());
  asio::steady_timer timer(co_await asio::this_coro::executor, delay);
  co_await timer.async_wait(asio::use_awaitable);
  restart_hub_service();
}

// Takes the path by value: the coroutine keeps its own copy across the download and the delay,
// whatever the caller does with its own.
asio::awaitable<void> self_update_task(fs::path state_base) {
  auto client = make_cloud_http_client(release_check_timeout, release_binary_cap);
  if (!client) co_return;
  const InstallOutcome outcome = co_await install_release(*client);
  switch (outcome.kind) {
    case InstallOutcome::Kind::not_newer:
      log_line("hub: self-update requested but already current");
      break;
    case InstallOutcome::Kind::failed:
      log_line(fmt::format("hub: self-update failed: {}", outcome.text));
      break;
    case InstallOutcome::Kind::installed:
      co_await restart_into_installed(state_base, outcome.text, requested_restart_delay);
      log_line(fmt::format("hub: self-update installed {}; restarting into it", outcome.text));
      break;
  }
}

}  // namespace hub
