#include "hub/core/hub_config.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include <fmt/format.h>
#include <openssl/rand.h>

#include "common/utf8_text.hpp"
#include "hub/core/file_change_watch.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/whole_file.hpp"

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
// that name (a crash between write and rename) is replaced, never written through. `written`, when
// given, receives the file's status once its content is on the disk.
std::error_code write_private_file(const std::filesystem::path& path, std::string_view content,
                                   struct stat* written = nullptr) {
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
  if (!ec && written != nullptr && ::fstat(fd, written) != 0) ec = {errno, std::generic_category()};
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

// Replaces the file whole through "<name>.tmp"; `written` receives the status of the new file as
// written, before its rename.
std::expected<void, std::string> replace_private_file_as(const std::filesystem::path& path, std::string_view content,
                                                         struct stat& written) {
  const auto folder = path.parent_path();
  if (folder.empty()) return std::unexpected("no parent directory");
  if (const auto ec = ensure_private_folder(folder)) {
    return std::unexpected(fmt::format("could not create {}: {}", folder.string(), ec.message()));
  }
  auto temp = path;
  temp += ".tmp";
  if (const auto ec = write_private_file(temp, content, &written)) {
    return std::unexpected(fmt::format("could not write {}: {}", temp.string(), ec.message()));
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return std::unexpected(fmt::format("could not replace {}: {}", path.string(), errno_text(errno)));
  }
  sync_folder(folder);
  restrict_config_acl(path);
  return {};
}

// --- reuse of the last read while the file stays the same ---
//
// Every reader must see the file as it is now, yet reading and parsing it for every request is
// most of what a light request costs. So the last read is kept with the identity of the file it
// came from and reused while a stat of the path shows the same identity. Any change alters the
// identity: a replacement (as saves and most editors do) gives another inode, a write in place the
// size or the change time, which unlike the modification time nothing can set back.
//
// File times advance by a clock tick, not continuously, so a file written again within the tick
// of its last change keeps its identity. A read of a file that changed less than `settle_ns`
// before is therefore checked by its bytes: the next reader reads the file again and parses it
// only when the bytes differ.

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::int64_t ns_of(const timespec& t) {
  return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

FileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, ns_of(st.st_mtim), ns_of(st.st_ctim)};
}

std::int64_t system_wall_clock_ns() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return ns_of(now);
}

std::atomic<ConfigFileClock> file_clock{system_wall_clock_ns};

constexpr std::int64_t settle_ns = 2'000'000'000;

bool settled(const FileIdentity& identity, std::int64_t now_ns) {
  return now_ns - std::max(identity.modified_ns, identity.changed_ns) >= settle_ns;
}

// One read of the file: what it held, what it reads as, and the identity it had.
struct Snapshot {
  FileIdentity identity;
  std::string content;
  std::shared_ptr<const ConfigFileRead> read;
  bool settled = false;  // reused on the identity alone
};

struct Slot {
  std::string base{};  // the state base it belongs to
  std::filesystem::path path{};
  std::shared_ptr<const Snapshot> snapshot = nullptr;
  std::uint64_t generation = 0;
  // The watch on the file's folder, the count of its changes taken before the look that found
  // `snapshot` current, and when that look was made.
  std::shared_ptr<FileChangeWatch> watch = nullptr;
  std::optional<std::uint64_t> watch_changes = std::nullopt;
  std::int64_t looked_ns = 0;
  std::int64_t watch_tried_ns = 0;
};

// The newest snapshot, shared by all threads; saves replace it. Each thread also keeps the one it
// used last, so a request whose file is unchanged takes no lock: one stat and a compare, or, while
// the folder's watch reports no change, not even the stat. A save or removal bumps the
// generation, which retires every thread's copy at once.
std::mutex shared_slot_mutex;
Slot shared_slot;
std::atomic<std::uint64_t> slot_generation{1};
thread_local Slot thread_slot;

// How long a snapshot the watch vouches for is trusted before the path is looked up again: the
// watch does not see a folder above it replaced, which a look by path does.
constexpr std::int64_t relook_ns = 1'000'000'000;

bool looked_lately(std::int64_t looked_ns, std::int64_t now_ns) {
  return now_ns >= looked_ns && now_ns - looked_ns < relook_ns;
}

// The one watch on the product folder, shared by every thread reading the same base; guarded by
// shared_slot_mutex. A folder that cannot be watched is tried again after `relook_ns`.
struct SharedWatch {
  std::string base;
  std::shared_ptr<FileChangeWatch> watch;
  std::int64_t tried_ns = 0;
};
SharedWatch shared_watch;

std::shared_ptr<FileChangeWatch> watch_of(const Slot& mine, std::int64_t now_ns) {
  const std::lock_guard lock(shared_slot_mutex);
  auto& w = shared_watch;
  const bool ours = w.base == mine.base;
  if (ours && w.watch && !w.watch->ended()) return w.watch;
  if (!ours || !looked_lately(w.tried_ns, now_ns)) {
    w = {mine.base, std::make_shared<FileChangeWatch>(mine.path.parent_path(), mine.path.filename().string()), now_ns};
  }
  return w.watch->ended() ? nullptr : w.watch;
}

std::shared_ptr<const ConfigFileRead> share_read(const std::shared_ptr<const Snapshot>& snapshot) {
  return {snapshot, snapshot->read.get()};
}

const std::shared_ptr<const ConfigFileRead>& absent_read() {
  static const auto absent = std::make_shared<const ConfigFileRead>(ConfigAbsent{});
  return absent;
}

ConfigFileRead parse_config_text(const std::filesystem::path& path, std::string_view content) {
  if (!common::is_valid_utf8(content)) {
    return ConfigDamaged{fmt::format("could not read {}: the file is not valid UTF-8", path.string())};
  }
  std::string_view text = content;
  if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto config = parse_json_body<HubConfig>(text);
  if (!config) return ConfigDamaged{fmt::format("{} is not valid JSON: {}", path.string(), config.error())};
  // Port 0 would listen wherever the system puts it, where no sensor or member finds the hub: a
  // file that names it is as unusable as one that names a port beyond 65535.
  if (config->http_port == 0) {
    return ConfigDamaged{fmt::format(
        "{} is not valid JSON: invalid value: integer `0`, expected a port from 1 to 65535 in member `http_port` of "
        "struct HubConfig",
        path.string())};
  }
  return std::move(*config);
}

// Reads the file. A snapshot that may be kept has content and identity and is returned with its
// read still unset; otherwise the outcome alone (absent, or a failure to read) is returned.
std::variant<Snapshot, ConfigFileRead> read_snapshot(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENOENT) return ConfigFileRead(ConfigAbsent{});
    return ConfigFileRead(ConfigDamaged{fmt::format("could not read {}: {}", path.string(), errno_text(err))});
  }
  // Taken before the content is read: a change made while it is read is dated after it.
  const std::int64_t now = file_clock.load()();
  Snapshot snapshot;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const auto ec = read_rest(fd, snapshot.content);
  ::close(fd);
  if (ec) return ConfigFileRead(ConfigDamaged{fmt::format("could not read {}: {}", path.string(), ec.message())});
  if (!regular) return parse_config_text(path, snapshot.content);
  snapshot.identity = identity_of(st);
  snapshot.settled = settled(snapshot.identity, now);
  return snapshot;
}

// The current snapshot of the file at `base`, or the outcome of a read that cannot be kept.
std::shared_ptr<const ConfigFileRead> current_read(const std::filesystem::path& base) {
  Slot& mine = thread_slot;
  if (mine.base != base.native()) mine = {.base = base.native(), .path = hub_config_path(base)};
  const std::uint64_t generation = slot_generation.load(std::memory_order_acquire);
  const std::int64_t now_ns = file_clock.load()();
  // Taken before the file is looked at, so that a change made meanwhile gives another count.
  std::optional<std::uint64_t> seen = mine.watch ? mine.watch->changes() : std::nullopt;
  if (seen && seen == mine.watch_changes && looked_lately(mine.looked_ns, now_ns) && mine.snapshot &&
      mine.generation == generation && mine.snapshot->settled) {
    return share_read(mine.snapshot);
  }
  if ((!mine.watch || mine.watch->ended()) && !looked_lately(mine.watch_tried_ns, now_ns)) {
    mine.watch_tried_ns = now_ns;
    mine.watch = watch_of(mine, now_ns);
    mine.watch_changes.reset();
    if (mine.watch) seen = mine.watch->changes();
  }
  // A count taken earlier is still one from before this look; none vouches for a linked file,
  // whose changes happen in another folder.
  std::optional<std::uint64_t> vouching = seen ? seen : mine.watch_changes;
  const auto keep = [&](std::shared_ptr<const Snapshot> snapshot, std::uint64_t of_generation) {
    mine.snapshot = std::move(snapshot);
    mine.generation = of_generation;
    mine.watch_changes = vouching;
    mine.looked_ns = now_ns;
    return share_read(mine.snapshot);
  };
  std::shared_ptr<const Snapshot> known;  // what the bytes of a fresh read are compared with
  struct stat st {};
  int looked = ::lstat(mine.path.c_str(), &st);
  if (looked == 0 && S_ISLNK(st.st_mode)) {
    vouching.reset();
    looked = ::stat(mine.path.c_str(), &st);
  }
  if (looked != 0) {
    // Gone: absent, nothing to read. Any other failure is told by the read itself.
    if (errno == ENOENT) return absent_read();
  } else if (S_ISREG(st.st_mode)) {
    const FileIdentity now = identity_of(st);
    if (mine.snapshot && mine.generation == generation && mine.snapshot->identity == now) {
      if (mine.snapshot->settled) return keep(mine.snapshot, generation);
      known = mine.snapshot;
    }
    const std::lock_guard lock(shared_slot_mutex);
    if (shared_slot.snapshot && shared_slot.base == mine.base && shared_slot.snapshot->identity == now) {
      if (shared_slot.snapshot->settled) return keep(shared_slot.snapshot, shared_slot.generation);
      known = shared_slot.snapshot;
    }
  }

  auto fresh = read_snapshot(mine.path);
  if (auto* outcome = std::get_if<ConfigFileRead>(&fresh)) return std::make_shared<const ConfigFileRead>(*outcome);
  auto snapshot = std::make_shared<Snapshot>(std::move(std::get<Snapshot>(fresh)));
  if (known && known->identity == snapshot->identity && known->content == snapshot->content) {
    snapshot->read = known->read;
  } else {
    snapshot->read = std::make_shared<const ConfigFileRead>(parse_config_text(mine.path, snapshot->content));
  }
  {
    const std::lock_guard lock(shared_slot_mutex);
    // A save since this read began has the newer word.
    if (slot_generation.load() == generation)
      shared_slot = {.base = mine.base, .path = mine.path, .snapshot = snapshot, .generation = generation};
  }
  return keep(std::move(snapshot), generation);
}

// Makes `snapshot` the one every reader starts from, as of a new generation.
void publish_snapshot(const std::filesystem::path& base, const std::filesystem::path& path,
                      std::shared_ptr<const Snapshot> snapshot) {
  const std::lock_guard lock(shared_slot_mutex);
  shared_slot = {.base = base.native(),
                 .path = path,
                 .snapshot = std::move(snapshot),
                 .generation = slot_generation.fetch_add(1) + 1};
}

void retire_snapshots() {
  const std::lock_guard lock(shared_slot_mutex);
  shared_slot.snapshot.reset();
  slot_generation.fetch_add(1);
}

}  // namespace

const json::RecordSpec& record_spec(std::type_identity<HubConfig>) {
  return hub_config_spec;
}

std::filesystem::path hub_config_path(const std::filesystem::path& base) {
  return product_dir(base) / config_file_name;
}

std::shared_ptr<const ConfigFileRead> read_hub_config_shared(const std::filesystem::path& base) {
  return current_read(base);
}

void set_config_file_clock(ConfigFileClock clock) {
  file_clock.store(clock != nullptr ? clock : system_wall_clock_ns);
}

ConfigFileRead read_hub_config_file(const std::filesystem::path& base) {
  return *read_hub_config_shared(base);
}

const HubConfig& config_or_defaults(const ConfigFileRead& read) {
  if (const auto* config = std::get_if<HubConfig>(&read)) return *config;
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
  static const HubConfig defaults;
  return defaults;
}

HubConfig load_hub_config(const std::filesystem::path& base) {
  return config_or_defaults(*read_hub_config_shared(base));
}

std::string hub_config_text(const HubConfig& config) {
  return to_ordered_json(config).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> save_hub_config(const std::filesystem::path& base, const HubConfig& config) {
  if (const auto read = read_hub_config_shared(base); const auto* damage = config_damage(*read)) {
    log_line(fmt::format("config: refused a write over a damaged file - {}", damage->text));
    return std::unexpected(
        fmt::format("refusing to overwrite a configuration that could not be read ({}) - fix or remove the file first",
                    damage->text));
  }
  const auto path = hub_config_path(base);
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->content = hub_config_text(config);
  struct stat written {};
  auto saved = replace_private_file_as(path, snapshot->content, written);
  if (!saved) {
    retire_snapshots();
    return saved;
  }
  // Readers get the saved record at once, as the file reads back (the writer replaces bytes that
  // are not UTF-8). The rename changed only the file's change time: anything else means another
  // hand replaced the file meanwhile, and that file is left to be read.
  struct stat now {};
  if (::stat(path.c_str(), &now) == 0 && now.st_dev == written.st_dev && now.st_ino == written.st_ino &&
      now.st_size == written.st_size && ns_of(now.st_mtim) == ns_of(written.st_mtim)) {
    snapshot->identity = identity_of(now);
    snapshot->read = std::make_shared<const ConfigFileRead>(parse_config_text(path, snapshot->content));
    publish_snapshot(base, path, std::move(snapshot));
  } else {
    retire_snapshots();
  }
  return {};
}

std::expected<void, std::string> replace_private_file(const std::filesystem::path& path, std::string_view content) {
  struct stat written {};
  return replace_private_file_as(path, content, written);
}

std::expected<void, std::string> remove_hub_config(const std::filesystem::path& base) {
  const auto path = hub_config_path(base);
  const bool removed = ::unlink(path.c_str()) == 0;
  const int err = errno;
  retire_snapshots();
  if (!removed && err != ENOENT) {
    return std::unexpected(fmt::format("could not remove {}: {}", path.string(), errno_text(err)));
  }
  // Until the folder is flushed, a power cut can bring the file back, with the credential and
  // member keys the removal took away.
  if (removed) sync_folder(path.parent_path());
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
