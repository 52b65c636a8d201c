#pragma once

// hub.json: the hub's whole configuration, one HubConfig record in <base>/Saltwhistler/hub.json.
//
// Every reader sees the file as it is now: a hand edit counts from the next load. A read is reused
// only while the file keeps the identity it had (device, inode, size, modification and change
// times), and a save hands its record to the readers at once. Every change is load, change, save
// under the context's config_lock (held by the caller). A damaged file (present but unreadable)
// makes the hub run on the defaults and refuse every save until a person repairs or deletes it.
// The file holds the cloud token, member keys and device passwords: it is kept at mode 0600.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <variant>
#include <vector>

#include "hub/core/config_records.hpp"

namespace hub {

// The shortest check-in heartbeat the hub accepts, at bootstrap and in its settings alike.
inline constexpr std::uint32_t min_heartbeat_secs = 15;

struct HubConfig {
  std::string hub_id;
  std::string vid;
  std::string name;
  bool enabled = false;
  std::uint32_t heartbeat_secs = 0;
  std::uint32_t nonce_ping_secs = 0;
  std::string token;
  std::uint16_t http_port = 8722;
  std::vector<MemberKey> member_keys;
  std::string member_keys_sig;
  LinkTapConfig linktap;
  std::string shelly_secret;
  bool web_ui_disabled = false;
  bool debug_log_batches = false;
  GpsConfig gps = disabled_gps_config();
  std::vector<RouterConfig> routers;
  std::vector<SensorJob> sensor_jobs;
  bool operator==(const HubConfig&) const = default;
};

const json::RecordSpec& record_spec(std::type_identity<HubConfig>);

// One read of the file: absent, loaded, or damaged with the reason.
struct ConfigAbsent {};
struct ConfigDamaged {
  std::string text;
};
using ConfigFileRead = std::variant<ConfigAbsent, HubConfig, ConfigDamaged>;

inline const ConfigDamaged* config_damage(const ConfigFileRead& read) {
  return std::get_if<ConfigDamaged>(&read);
}
const ConfigDamaged* config_damage(const ConfigFileRead&& read) = delete;  // would dangle

std::filesystem::path hub_config_path(const std::filesystem::path& base);

// The only reader of the file; for those that must know whether it is damaged.
ConfigFileRead read_hub_config_file(const std::filesystem::path& base);

// The same read without a copy, shared with the other readers of the same file.
std::shared_ptr<const ConfigFileRead> read_hub_config_shared(const std::filesystem::path& base);

// The configuration, or the defaults when the file is absent or damaged. A damage is logged once
// per distinct reason for the life of the process.
HubConfig load_hub_config(const std::filesystem::path& base);

// The wall clock (nanoseconds since 1970) by which the store tells how long ago the file last
// changed; the system's by default, or again when given null.
using ConfigFileClock = std::int64_t (*)();
// A test hook: a test sets the clock so that it needs no sleep to make the file look old.
void set_config_file_clock(ConfigFileClock clock);

// What load_hub_config makes of one read: its record, or the defaults (logging a damage as it
// does). Lives as long as `read`, or for good when it is the defaults.
const HubConfig& config_or_defaults(const ConfigFileRead& read);

// Replaces hub.json whole (temporary file, fsync, rename, folder fsync), or says why not. Never
// writes over a damaged file.
std::expected<void, std::string> save_hub_config(const std::filesystem::path& base, const HubConfig& config);

// Deletes hub.json; a missing file counts as success.
std::expected<void, std::string> remove_hub_config(const std::filesystem::path& base);

// Replaces a file of the product folder whole, the way hub.json is written: the folder kept
// owner-only, the content written to "<name>.tmp" at mode 0600 from creation and flushed, then
// renamed over the file and the folder flushed. Says why not when it fails.
std::expected<void, std::string> replace_private_file(const std::filesystem::path& path, std::string_view content);

// Restricts the file to its owner (mode 0600). Failures are ignored.
void restrict_config_acl(const std::filesystem::path& path);

// The text save_hub_config writes: pretty JSON, two-space indentation, every member, no final
// line feed.
std::string hub_config_text(const HubConfig& config);

// "hub_" and 24 lower-case hex digits from a random version-4 UUID.
std::string new_hub_id();

// Gives the record a new hub_id when it has none; true when it did.
bool ensure_hub_id(HubConfig& config);

}  // namespace hub
