/*
 * Installs a gzip-compressed tar as a versioned folder under "web" and points the marker file
 * "current" at it. The archive is unpacked into a staging folder, checked for an index.html,
 * flushed to disk and renamed to its version, and the marker is written only after that. This
 * order keeps a half-unpacked bundle from being named by the marker. Unpacking works through
 * folder descriptors, one path part at a time, so that links are not followed, and the limits on
 * entries and bytes run across the whole archive.
 */
#include "hub/cloud/web_bundle_install.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "hub/cloud/update_files.hpp"

namespace hub {
namespace fs = std::filesystem;

namespace {

constexpr mode_t file_mode = 0644;
constexpr mode_t folder_mode = 0755;

std::string errno_text(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Owns one file descriptor, with -1 for none. The move operations rule out copies, so each
// descriptor has one owner and is closed once.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      reset();
      fd_ = std::exchange(o.fd_, -1);
    }
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    // The member is set to -1 in the same step as the close, so a second reset does nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
};

// Holds the libarchive reader for one unpack; a is null when it could not be made. It has to
// outlive the Unpacker, which keeps only the raw pointer.
struct ArchiveReader {
  archive* a = archive_read_new();
  ~ArchiveReader() {
    if (a != nullptr) archive_read_free(a);
  }
};

std::string archive_error(archive* a) {
  const char* text = archive_error_string(a);
  // libarchive may have no text for an error, hence the fallback.
  return text != nullptr && *text != '\0' ? std::string(text) : std::string("the archive could not be read");
}

// The parts of an entry's path inside the staging folder ("." and empty parts dropped); none for
// an absolute path or one with a ".." part.
std::optional<std::vector<std::string>> safe_parts(std::string_view path) {
  if (path.starts_with('/')) return std::nullopt;
  std::vector<std::string> parts;
  // "a/./b//c" gives a, b and c, and "dir/" gives dir alone, while "a/../b" is refused even though
  // it would end up inside.
  while (!path.empty()) {
    const auto slash = path.find('/');
    const auto part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    parts.emplace_back(part);
  }
  return parts;
}

// Used for messages, where count stops the path at the step that failed: a, b, c with count 2
// gives "a/b".
std::string joined(const std::vector<std::string>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out;
}

// The folder made of the first `count` parts, opened without following any link, each step made
// when missing.
std::expected<Fd, std::string> open_folder(int root, const std::vector<std::string>& parts, std::size_t count) {
  // A duplicate, so that the walk can close each folder it leaves while the caller's root stays
  // open. With count 0 it is the result itself, as for a file at the top of the archive.
  Fd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (!current.ok()) return std::unexpected(errno_text(errno));
  for (std::size_t i = 0; i < count; ++i) {
    const char* name = parts[i].c_str();
    // Something already there is no error yet. The open below settles it: a folder passes, a link
    // or a file fails.
    if (::mkdirat(current.get(), name, folder_mode) != 0 && errno != EEXIST) {
      return std::unexpected(fmt::format("{}: {}", joined(parts, i + 1), errno_text(errno)));
    }
    Fd next(::openat(current.get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next.ok()) return std::unexpected(fmt::format("{}: {}", joined(parts, i + 1), errno_text(errno)));
    // The mode given to mkdirat is narrowed by the umask; this sets it exactly, also on a folder
    // that was there before.
    if (::fchmod(next.get(), folder_mode) != 0) {
      return std::unexpected(fmt::format("{}: {}", joined(parts, i + 1), errno_text(errno)));
    }
    // The assignment closes the parent, so a deep path does not pile up open descriptors.
    current = std::move(next);
  }
  return current;
}

// Writes the entries of one archive below root_. The counters add up over all entries, so each
// archive needs its own object; neither the archive nor the descriptor is owned.
class Unpacker {
 public:
  Unpacker(archive* a, int root) : a_(a), root_(root) {}

  // Success also covers entries that are passed over. An error is meant to end the whole unpack,
  // and what was written by then stays for the caller to remove.
  std::expected<void, std::string> entry(archive_entry* e) {
    if (++entries_ > web_bundle_entry_cap) {
      return std::unexpected(fmt::format("the bundle holds more than {} entries", web_bundle_entry_cap));
    }
    // Every entry's data counts, written or skipped: skipping still has to decompress it.
    const std::int64_t declared = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    // total_ never goes above the cap, so the subtraction cannot wrap, as adding a huge declared
    // size could. With a cap of 100 and a total of 70, 30 more bytes pass and 31 do not.
    if (declared < 0 || static_cast<std::uint64_t>(declared) > web_bundle_unpacked_cap - total_) {
      return too_large();
    }
    total_ += static_cast<std::uint64_t>(declared);

    const char* path = archive_entry_pathname(e);
    if (path == nullptr) return {};
    const auto parts = safe_parts(path);
    // An entry such as "./" leaves no parts, as it names the staging folder itself. write_file
    // relies on at least one part being there.
    if (!parts || parts->empty()) return {};  // would lead outside the staging folder: not written
    // Tested before the type, because a hard link in a tar can be reported as a regular file.
    const bool link = archive_entry_hardlink(e) != nullptr || archive_entry_symlink(e) != nullptr;
    if (link) return {};
    switch (archive_entry_filetype(e)) {
      case AE_IFDIR: {
        // Opening creates the folder and its missing parents; the descriptor is not needed further
        // and closes here.
        auto folder = open_folder(root_, *parts, parts->size());
        if (!folder) return std::unexpected(folder.error());
        return {};
      }
      case AE_IFREG:
        return write_file(e, *parts, declared);
      default:
        return {};  // links, devices, FIFOs and sockets are never made
    }
  }

 private:
  std::unexpected<std::string> too_large() const {
    return std::unexpected(fmt::format("the bundle unpacks to more than {} bytes", web_bundle_unpacked_cap));
  }

  std::expected<void, std::string> write_file(archive_entry* e, const std::vector<std::string>& parts,
                                              std::int64_t declared) {
    const std::string name = joined(parts, parts.size());
    auto folder = open_folder(root_, parts, parts.size() - 1);
    if (!folder) return std::unexpected(folder.error());
    // A link under the file's own name makes the open fail. A name that occurs twice in the
    // archive is truncated, so the later entry wins.
    Fd file(::openat(folder->get(), parts.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                     file_mode));
    if (!file.ok()) return std::unexpected(fmt::format("{}: {}", name, errno_text(errno)));
    if (::fchmod(file.get(), file_mode) != 0) return std::unexpected(fmt::format("{}: {}", name, errno_text(errno)));

    std::array<char, 65536> buffer{};
    std::uint64_t written = 0;
    for (;;) {
      const la_ssize_t n = archive_read_data(a_, buffer.data(), buffer.size());
      if (n < 0) return std::unexpected(fmt::format("{}: {}", name, archive_error(a_)));
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      // The declared size was counted already; only data beyond it adds to the total.
      if (written > static_cast<std::uint64_t>(declared)) {
        const auto extra = static_cast<std::uint64_t>(n);
        if (extra > web_bundle_unpacked_cap - total_) return too_large();
        total_ += extra;
      }
      std::size_t done = 0;
      // write may take only part of a block; the loop goes on from done, and an interrupted call
      // is repeated.
      while (done < static_cast<std::size_t>(n)) {
        const ssize_t w = ::write(file.get(), buffer.data() + done, static_cast<std::size_t>(n) - done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return std::unexpected(fmt::format("{}: {}", name, errno_text(errno)));
        done += static_cast<std::size_t>(w);
      }
    }
    // Set after the last write, which would stamp the file with the present time again. UTIME_OMIT
    // leaves the access time alone.
    if (archive_entry_mtime_is_set(e)) {
      const std::array<timespec, 2> times{timespec{0, UTIME_OMIT},
                                          timespec{archive_entry_mtime(e), archive_entry_mtime_nsec(e)}};
      ::futimens(file.get(), times.data());
    }
    // On the disk before the folder that holds it is renamed into service.
    if (::fsync(file.get()) != 0) return std::unexpected(fmt::format("{}: {}", name, errno_text(errno)));
    // Closed by hand to see the error, as the destructor drops it. release comes first so that the
    // destructor does not close the same number again.
    if (::close(file.release()) != 0) {
      return std::unexpected(fmt::format("{}: {}", name, errno_text(errno)));
    }
    return {};
  }

  archive* a_;
  int root_;
  std::size_t entries_ = 0;
  std::uint64_t total_ = 0;
};

void remove_quietly(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
}

// Flushes every folder of the tree (its entries), the tree's own folder last; no link is followed.
std::expected<void, std::string> sync_tree(const fs::path& root) {
  std::error_code ec;
  // Only folders are flushed here, since write_file has flushed each file already. An error from
  // the walk ends the loop and is reported after it.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      if (auto synced = sync_folder(it->path()); !synced) {
        return std::unexpected(fmt::format("{}: {}", it->path().string(), synced.error()));
      }
    }
  }
  if (ec) return std::unexpected(fmt::format("{}: {}", root.string(), ec.message()));
  return sync_folder(root);
}

// lstat looks at the name itself, so a link to a regular file does not count.
bool is_regular_file_here(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::expected<void, std::string> unpack_web_bundle_archive(std::string_view bytes, const fs::path& into) {
  // The folder must exist already, and its last path part must not be a link.
  Fd root(::open(into.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!root.ok()) return std::unexpected(fmt::format("{}: {}", into.string(), errno_text(errno)));
  ArchiveReader reader;
  if (reader.a == nullptr) return std::unexpected("the archive reader could not be set up");
  // Only gzip and tar are switched on, so other compressions and archive formats are not
  // recognised.
  archive_read_support_filter_gzip(reader.a);
  archive_read_support_format_tar(reader.a);
  // The reader works directly on bytes, which must stay valid until the last entry is read.
  if (archive_read_open_memory(reader.a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    return std::unexpected(archive_error(reader.a));
  }
  Unpacker unpacker(reader.a, root.get());
  for (bool first = true;; first = false) {
    archive_entry* entry = nullptr;
    const int r = archive_read_next_header(reader.a, &entry);
    if (r == ARCHIVE_EOF) break;
    // After a warning the entry can still be used; only worse results stop the unpack.
    if (r < ARCHIVE_WARN) return std::unexpected(archive_error(reader.a));
    // A bundle is a gzip-compressed tar; a bare tar is not one.
    if (first && archive_filter_code(reader.a, 0) != ARCHIVE_FILTER_GZIP) {
      return std::unexpected("the bundle is not gzip-compressed");
    }
    if (auto done = unpacker.entry(entry); !done) return done;
  }
  return {};
}

std::expected<InstalledWebApp, std::string> install_web_bundle(const fs::path& base, std::string_view version,
                                                               std::string_view archive) {
  // The version becomes a folder name under "web", so it is checked before any path is built from
  // it.
  if (version.empty() || !is_plain_version_name(version)) {
    return std::unexpected(fmt::format("refusing bundle version \"{}\"", version));
  }
  const fs::path web = base / "web";
  if (std::error_code ec; fs::create_directories(web, ec), ec) {
    return std::unexpected(fmt::format("create {}: {}", web.string(), ec.message()));
  }
  // Staging lies beside the final folder, so the commit is a rename within one parent and not a
  // copy.
  const fs::path staging = web / (std::string(version) + ".tmp");
  // Leftovers of an earlier run that stopped midway would otherwise mix with the new files.
  remove_quietly(staging);
  if (std::error_code ec; fs::create_directories(staging, ec), ec) {
    return std::unexpected(fmt::format("create {}: {}", staging.string(), ec.message()));
  }
  if (auto unpacked = unpack_web_bundle_archive(archive, staging); !unpacked) {
    remove_quietly(staging);
    return std::unexpected("unpack: " + unpacked.error());
  }
  if (!is_regular_file_here(staging / "index.html")) {
    remove_quietly(staging);
    return std::unexpected("the archive has no index.html at its root — not a web bundle");
  }
  // Flushed before the rename, so that the final name does not reach the disk ahead of the
  // contents.
  if (auto synced = sync_tree(staging); !synced) {
    remove_quietly(staging);
    return std::unexpected("sync: " + synced.error());
  }
  const fs::path final_folder = web / std::string(version);
  // A rename cannot replace a folder that has entries, so an earlier install of the same version
  // goes first.
  remove_quietly(final_folder);
  if (std::error_code ec; fs::rename(staging, final_folder, ec), ec) {
    return std::unexpected(fmt::format("commit {}: {}", final_folder.string(), ec.message()));
  }
  (void)sync_folder(web);
  // An error in any step above leaves the marker as it was; from here on it names the new version.
  if (auto marked = write_bundle_marker(base, version); !marked) return std::unexpected(marked.error());
  // The result is read back from disk, so success means that the bundle just written can be
  // loaded.
  auto loaded = installed_web_bundle(base);
  if (!loaded) return std::unexpected("the installed bundle did not load back");
  return std::move(*loaded);
}

std::expected<void, std::string> write_bundle_marker(const fs::path& base, std::string_view version) {
  const fs::path web = base / "web";
  const fs::path temp = web / "current.tmp";
  // A link left there is replaced, never written through; the marker is on the disk before it
  // takes its name.
  if (auto written = write_new_file(temp, version, file_mode); !written) {
    return std::unexpected("write marker: " + written.error());
  }
  // The rename swaps the marker in one step, so a reader finds the old version or the new one, not
  // a partly written name.
  if (::rename(temp.c_str(), (web / "current").c_str()) != 0) {
    // Saved first, because unlink may overwrite errno.
    const int error = errno;
    ::unlink(temp.c_str());
    return std::unexpected("commit marker: " + errno_text(error));
  }
  (void)sync_folder(web);
  return {};
}

}  // namespace hub
