/*
 * Keeps a JSON record of one host key per router address and port, and compares the keys routers
 * present with it. Every operation locates the file and reads it afresh, so changes by other
 * processes are seen. Those that may write hold the object's mutex and then the folder's lock from
 * the read to the end of the save. A key that differs from the record is never stored by the
 * check; it is remembered in memory in refused_, and only replace() puts a new key over an old
 * one.
 */
#include "app/router_ssh/router_host_keys.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/base/app_identity.hpp"
#include "app/router_ssh/ssh_key_text.hpp"

namespace app::router_ssh {
namespace {

using json = nlohmann::json;

std::string errno_text(int e) {
  return std::strerror(e);
}

// The blob is the decoded key in raw bytes; base64 is used only in the file.
struct Entry {
  std::string algorithm;
  std::string blob;
};

// Holds the folder's lock for the whole of a look-up and its write, so that other processes of
// the app keep to the same one step per check.
class FolderLock {
 public:
  // The lock is taken on the folder and not on the record, because save() renames a new file over
  // the old one, and a lock on the old file would not hold back a process that opens the new one.
  explicit FolderLock(const std::filesystem::path& folder)
      : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FolderLock() {
    // Closing the descriptor also releases the lock.
    if (fd_ >= 0) ::close(fd_);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

// The record as a JSON object, or why it cannot be used. A missing file is an empty record.
std::expected<json, std::string> load(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return json::object();
  const auto unreadable = [&] {
    return std::unexpected(
        fmt::format("the record of router host keys {} cannot be read: {}", file.string(), errno_text(errno)));
  };
  if (fd < 0) return unreadable();
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // The sentence is built before the close, which may change the errno it reports.
      auto error = unreadable();
      ::close(fd);
      return error;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // With exceptions off, text that is not JSON gives a discarded value, which is no object and so
  // counts as damaged. An empty file ends the same way; only a missing one is an empty record.
  json record = json::parse(text, nullptr, false);
  const auto damaged = [&] {
    return std::unexpected(fmt::format(
        "the record of router host keys {} is damaged — repair or remove it, then connect again", file.string()));
  };
  if (!record.is_object()) return damaged();
  // One bad entry makes the whole record unusable, for every router. Accepting it would let a
  // later save carry the damage on, and entry_of relies on these checks.
  for (const auto& [name, entry] : record.items()) {
    if (!entry.is_object() || !entry.contains("algorithm") || !entry["algorithm"].is_string() ||
        !entry.contains("key") || !entry["key"].is_string() || !decode_base64(entry["key"].get<std::string>())) {
      return damaged();
    }
  }
  return record;
}

// The record must come from load(): the fields and the decoded key are used here without being
// checked again.
std::optional<Entry> entry_of(const json& record, const std::string& name) {
  auto it = record.find(name);
  if (it == record.end()) return std::nullopt;
  return Entry{(*it)["algorithm"].get<std::string>(), *decode_base64((*it)["key"].get<std::string>())};
}

// Writes the record whole: a new owner-only file flushed to the disk, then renamed over the old
// one and the rename made durable.
std::expected<void, std::string> save(const std::filesystem::path& file, const json& record) {
  const std::string text = record.dump(2) + "\n";
  auto temp = file;
  temp += ".tmp";
  const auto failed = [&](std::string_view what) {
    return std::unexpected(
        fmt::format("the record of router host keys {} cannot be {}: {}", file.string(), what, errno_text(errno)));
  };
  // A temporary file left by an interrupted save would make the exclusive open below fail, so it
  // is removed first; finding none is the normal case.
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return failed("written");
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return failed("written");
  // The mode given to open is narrowed by the process's umask; this sets it to exactly 0600.
  bool ok = ::fchmod(fd, 0600) == 0;
  // A write may take only part of the text. If 100 of 300 bytes are taken, done becomes 100 and
  // the next write offers the other 200.
  for (std::size_t done = 0; ok && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
    } else {
      done += static_cast<std::size_t>(n);
    }
  }
  // The contents must be on the disk before the rename, or a crash could leave the record's name
  // on a file with incomplete contents.
  ok = ok && ::fsync(fd) == 0;
  const int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    errno = saved;
    auto error = failed("written");
    ::unlink(temp.c_str());
    return error;
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    auto error = failed("replaced");
    ::unlink(temp.c_str());
    return error;
  }
  if (const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// A folder that already exists is not an error. It has to be there before FolderLock opens it and
// save() creates a file in it.
std::expected<void, std::string> ensure_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    return std::unexpected(
        fmt::format("the folder of the router host keys {} cannot be created: {}", folder.string(), ec.message()));
  }
  return {};
}

}  // namespace

RouterHostKeys::RouterHostKeys(std::filesystem::path file)
    : locate_([file = std::move(file)]() -> std::expected<std::filesystem::path, std::string> { return file; }) {}

RouterHostKeys::RouterHostKeys(Locate locate) : locate_(std::move(locate)) {}

std::expected<std::filesystem::path, std::string> RouterHostKeys::file() const {
  return locate_();
}

std::expected<RouterHostKeys::Match, std::string> RouterHostKeys::check_and_record(std::string_view address,
                                                                                   std::uint16_t port,
                                                                                   const SshHostKey& presented) {
  auto file = locate_();
  if (!file) return std::unexpected(file.error());
  if (auto made = ensure_folder(file->parent_path()); !made) return std::unexpected(made.error());
  std::lock_guard guard(mutex_);
  FolderLock lock(file->parent_path());
  auto record = load(*file);
  if (!record) return std::unexpected(record.error());
  const std::string name = host_key_entry_name(address, port);
  if (auto entry = entry_of(*record, name)) {
    if (entry->algorithm == presented.algorithm && entry->blob == presented.blob) return Match::same;
    refused_[name] = presented;
    return Match::different;
  }
  (*record)[name] = {{"algorithm", presented.algorithm}, {"key", encode_base64(presented.blob)}};
  if (auto saved = save(*file, *record); !saved) return std::unexpected(saved.error());
  return Match::recorded;
}

// Reads without the folder's lock: a save replaces the file in one rename, so a reader gets either
// the old record or the new one, whole. A missing file or folder simply gives no key.
std::expected<std::optional<SshHostKey>, std::string> RouterHostKeys::recorded(std::string_view address,
                                                                               std::uint16_t port) {
  auto file = locate_();
  if (!file) return std::unexpected(file.error());
  std::lock_guard guard(mutex_);
  auto record = load(*file);
  if (!record) return std::unexpected(record.error());
  auto entry = entry_of(*record, host_key_entry_name(address, port));
  if (!entry) return std::optional<SshHostKey>();
  return std::optional<SshHostKey>(SshHostKey{std::move(entry->algorithm), std::move(entry->blob)});
}

// Returns false, and writes nothing, when the router had no entry.
std::expected<bool, std::string> RouterHostKeys::forget(std::string_view address, std::uint16_t port) {
  auto file = locate_();
  if (!file) return std::unexpected(file.error());
  std::lock_guard guard(mutex_);
  FolderLock lock(file->parent_path());
  auto record = load(*file);
  if (!record) return std::unexpected(record.error());
  if (record->erase(host_key_entry_name(address, port)) == 0) return false;
  if (auto saved = save(*file, *record); !saved) return std::unexpected(saved.error());
  return true;
}

// Gives the latest key refused for this router since this object was made; refused keys are not
// written to the file.
std::optional<SshHostKey> RouterHostKeys::refused(std::string_view address, std::uint16_t port) {
  std::lock_guard guard(mutex_);
  auto it = refused_.find(host_key_entry_name(address, port));
  if (it == refused_.end()) return std::nullopt;
  return it->second;
}

// Stores the key whether or not the router had an entry.
std::expected<void, std::string> RouterHostKeys::replace(std::string_view address, std::uint16_t port,
                                                         const SshHostKey& key) {
  auto file = locate_();
  if (!file) return std::unexpected(file.error());
  if (auto made = ensure_folder(file->parent_path()); !made) return std::unexpected(made.error());
  std::lock_guard guard(mutex_);
  FolderLock lock(file->parent_path());
  auto record = load(*file);
  if (!record) return std::unexpected(record.error());
  const std::string name = host_key_entry_name(address, port);
  (*record)[name] = {{"algorithm", key.algorithm}, {"key", encode_base64(key.blob)}};
  if (auto saved = save(*file, *record); !saved) return std::unexpected(saved.error());
  // Forgets the refused key only after a successful save, and only if it is the one just stored.
  // If the router has meanwhile presented yet another key, that one stays available.
  if (auto it = refused_.find(name);
      it != refused_.end() && it->second.algorithm == key.algorithm && it->second.blob == key.blob) {
    refused_.erase(it);
  }
  return {};
}

// One object serves the whole process, so all callers share its mutex and its refused keys. The
// data folder is looked up at each use, so a failure there becomes that operation's error and does
// not stick.
std::shared_ptr<RouterHostKeys> app_router_host_keys() {
  static const auto keys = std::make_shared<RouterHostKeys>([]() -> std::expected<std::filesystem::path, std::string> {
    auto folder = app_data_dir();
    if (!folder) return std::unexpected(folder.error());
    return *folder / "router_host_keys.json";
  });
  return keys;
}

// The address is used as written, so two spellings of one address make two entries.
std::string host_key_entry_name(std::string_view address, std::uint16_t port) {
  return fmt::format("{}:{}", address, port);
}

std::string shown_host_key(const SshHostKey& key) {
  return fmt::format("{} {}", key.algorithm, host_key_fingerprint(key.blob));
}

}  // namespace app::router_ssh
