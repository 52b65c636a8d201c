#pragma once

// The hub replaces its own binary with the newest release: the checksum list and its signature
// by the updater key, the binary checked against the signed checksum, staged beside the running
// binary, run once with --version, and moved into place with the running binary kept as the
// previous version. The caller then records the probation and restarts into it.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "hub/cloud/release_install_state.hpp"

namespace hub {

class CloudHttpClient;

inline constexpr std::chrono::seconds release_check_timeout{20};  // per request of the update tasks
inline constexpr std::chrono::milliseconds requested_restart_delay{500};
// The binary itself may take longer than the client's limit: a release of some megabytes over a
// boat's slow link would never arrive within 20 s.
inline constexpr std::chrono::minutes release_download_timeout{10};
inline constexpr std::size_t release_binary_cap = 268'435'456;   // 256 MiB
inline constexpr std::size_t release_checksums_cap = 1'048'576;  // 1 MiB
inline constexpr std::size_t release_signature_cap = 65'536;     // 64 KiB

// The three files beside the running binary.
struct UpdatePaths {
  std::filesystem::path current;   // the running binary
  std::filesystem::path staged;    // <folder>/<stem>.new
  std::filesystem::path previous;  // <folder>/<stem>.prev
};

UpdatePaths update_paths(const std::filesystem::path& binary);

struct InstallOutcome {
  enum class Kind { installed, not_newer, failed };
  Kind kind = Kind::failed;
  std::string text;  // installed: the new version; failed: the sentence
};

// Where an install fetches from and what it trusts.
struct ReleaseSource {
  std::string download_base;  // files are fetched as <base>/<name>
  std::string asset;          // the file that holds the hub
  std::string updater_key;    // base64 line of the minisign public key
};

ReleaseSource built_in_release_source();

// The digest of `name` in a SHA256SUMS text as 64 lower-case hex digits, or none.
std::optional<std::string> find_release_checksum(std::string_view list, std::string_view name);

bool checksum_matches(std::string_view bytes, std::string_view expected);

// Installs the newest release of `source` over `binary` when it is newer than `running_version`;
// with `skip_list_base`, never a version that base's update.skip lists.
boost::asio::awaitable<InstallOutcome> install_release_from(
    const CloudHttpClient& client, const ReleaseSource& source, const std::filesystem::path& binary,
    std::string_view running_version, std::chrono::milliseconds version_run_limit,
    std::optional<std::filesystem::path> skip_list_base = std::nullopt);

// One install at a time over `binary`: one that waited for another compares with the version
// that one put in place rather than with `running_version`.
boost::asio::awaitable<InstallOutcome> install_release_once(
    ReleaseInstallState& state, const CloudHttpClient& client, const ReleaseSource& source,
    const std::filesystem::path& binary, std::string_view running_version,
    std::optional<std::filesystem::path> skip_list_base = std::nullopt);

// The install every caller uses (a member's request, the cloud's self_update command): the
// built-in release over the running binary, one at a time in this process. The client's time
// limit applies to each request.
boost::asio::awaitable<InstallOutcome> install_release(const CloudHttpClient& client);

// What each caller does after `installed`: records the probation, waits `delay` and asks for the
// restart; the caller logs its own line after it.
boost::asio::awaitable<void> restart_into_installed(const std::filesystem::path& state_base, std::string_view installed,
                                                    std::chrono::milliseconds delay);

// The self-update a co-owner asks for: started detached, its outcome shows only in the log.
boost::asio::awaitable<void> self_update_task(std::filesystem::path state_base);

}  // namespace hub
