#include "hub/core/hub_config.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "hub/core/hub_log.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/text.hpp"

namespace hub {

namespace {

using json::defaulted;

constexpr json::MemberSpec hub_config_members[] = {
    defaulted<&HubConfig::hub_id>("hub_id"),
    defaulted<&HubConfig::vid>("vid"),
    defaulted<&HubConfig::name>("name"),
    defaulted<&HubConfig::enabled>("enabled"),
    defaulted<&HubConfig::heartbeat_secs>("heartbeat_secs"),
    defaulted<&HubConfig::nonce_ping_secs>("nonce_ping_secs"),
    defaulted<&HubConfig::token>("token"),
    defaulted<&HubConfig::http_port>("http_port"),
    defaulted<&HubConfig::member_keys>("member_keys"),
    defaulted<&HubConfig::member_keys_sig>("member_keys_sig"),
    defaulted<&HubConfig::linktap>("linktap"),
    defaulted<&HubConfig::shelly_secret>("shelly_secret"),
    defaulted<&HubConfig::web_ui_disabled>("web_ui_disabled"),
    defaulted<&HubConfig::debug_log_batches>("debug_log_batches"),
    defaulted<&HubConfig::gps>("gps"),
    defaulted<&HubConfig::routers>("routers"),
    defaulted<&HubConfig::sensor_jobs>("sensor_jobs"),
};

constexpr json::RecordSpec hub_config_spec{"HubConfig", hub_config_members, 0};

constexpr std::string_view config_file_name = "hub.json";

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// The last damage text written to the log, for the life of the process.
std::mutex damage_mutex;
std::optional<std::string> last_logged_damage;

// The product folder is kept owner-only: what it holds includes credentials. It may exist already
// with a wider mode (the log folder inside it is made first), so it is narrowed as well.
std::error_code ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), 0700);
    return {};
  }
  std::filesystem::create_directories(folder.parent_path(), ec);
  if (ec) return ec;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  if (!std::filesystem::is_directory(folder, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

// Writes the file new, owner-only from its first byte, and flushes it to the disk. A stale file of
// that name (a crash between write and rename) is replaced, never written through.
std::error_code write_private_file(const std::filesystem::path& path, std::string_view content) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return {errno, std::generic_category()};
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code ec;
  if (::fchmod(fd, 0600) != 0) ec = {errno, std::generic_category()};
  for (std::size_t done = 0; !ec && done < content.size();) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      ec = {errno, std::generic_category()};
    else
      done += static_cast<std::size_t>(n);
  }
  if (!ec && ::fsync(fd) != 0) ec = {errno, std::generic_category()};
  if (::close(fd) != 0 && !ec) ec = {errno, std::generic_category()};
  if (ec) ::unlink(path.c_str());
  return ec;
}

// Makes a rename in the folder durable. A failure leaves the new file in place, only perhaps not
// yet on the disk, so it is not reported.
void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::error_code read_whole_file(const std::filesystem::path& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno, std::generic_category()};
  std::error_code ec;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ec = {errno, std::generic_category()};
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ec;
}

const json::RecordSpec& record_spec(std::type_identity<HubConfig>) {
  return hub_config_spec;
}

std::filesystem::path hub_config_path(const std::filesystem::path& base) {
  return product_dir(base) / config_file_name;
}

ConfigFileRead read_hub_config_file(const std::filesystem::path& base) {
  const auto path = hub_config_path(base);
  std::string content;
  if (const auto ec = read_whole_file(path, content)) {
    if (ec == std::errc::no_such_file_or_directory) return ConfigAbsent{};
    return ConfigDamaged{fmt::format("could not read {}: {}", path.string(), ec.message())};
  }
  if (!is_valid_utf8(content)) {
    return ConfigDamaged{fmt::format("could not read {}: the file is not valid UTF-8", path.string())};
  }
  std::string_view text = content;
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto config = parse_json_body<HubConfig>(text);
  if (!config) return ConfigDamaged{fmt::format("{} is not valid JSON: {}", path.string(), config.error())};
  return std::move(*config);
}

HubConfig load_hub_config(const std::filesystem::path& base) {
  auto read = read_hub_config_file(base);
  if (auto* config = std::get_if<HubConfig>(&read)) return std::move(*config);
  if (const auto* damage = config_damage(read)) {
    const std::lock_guard lock(damage_mutex);
    if (last_logged_damage != damage->text) {
      last_logged_damage = damage->text;
      log_line(fmt::format("config: DAMAGED - {}", damage->text));
      log_line(
          "config: running on DEFAULTS (unregistered, disarmed) and REFUSING to overwrite the file - fix or delete "
          "it");
    }
  }
  return HubConfig{};
}

std::string hub_config_text(const HubConfig& config) {
  return to_ordered_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> save_hub_config(const std::filesystem::path& base, const HubConfig& config) {
  if (const auto read = read_hub_config_file(base); const auto* damage = config_damage(read)) {
    log_line(fmt::format("config: refused a write over a damaged file - {}", damage->text));
    return std::unexpected(
        fmt::format("refusing to overwrite a configuration that could not be read ({}) - fix or remove the file first",
                    damage->text));
  }
  return replace_private_file(hub_config_path(base), hub_config_text(config));
}

std::expected<void, std::string> replace_private_file(const std::filesystem::path& path, std::string_view content) {
  const auto folder = path.parent_path();
  if (folder.empty()) return std::unexpected("no parent directory");
  if (const auto ec = ensure_private_folder(folder)) {
    return std::unexpected(fmt::format("could not create {}: {}", folder.string(), ec.message()));
  }
  auto temp = path;
  temp += ".tmp";
  if (const auto ec = write_private_file(temp, content)) {
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), ec.message()));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return std::unexpected(fmt::format("could not replace {}: {}", path.string(), errno_text(errno)));
  }
  sync_folder(folder);
  restrict_config_acl(path);
  return {};
}

std::expected<void, std::string> remove_hub_config(const std::filesystem::path& base) {
  const auto path = hub_config_path(base);
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return std::unexpected(fmt::format("could not remove {}: {}", path.string(), errno_text(errno)));
  }
  return {};
}

void restrict_config_acl(const std::filesystem::path& path) {
  ::chmod(path.c_str(), 0600);
}

std::string new_hub_id() {
  unsigned char bytes[16];
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // No getrandom(2): OpenSSL's generator, seeded from the OS. Without either, no identifier
      // could be trusted to be unique.
      if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // variant 10
  std::string id = "hub_";
  constexpr char digits[] = "0123456789abcdef";
  for (std::size_t i = 0; i < 12; ++i) {
    id.push_back(digits[bytes[i] >> 4]);
    id.push_back(digits[bytes[i] & 0x0F]);
  }
  return id;
}

bool ensure_hub_id(HubConfig& config) {
  if (!config.hub_id.empty()) return false;
  config.hub_id = new_hub_id();
  return true;
}

}  // namespace hub
