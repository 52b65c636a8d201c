/*
 * Installs or removes the hub as a systemd service, run as a small program of its own. Install
 * copies the new program from standard input while hashing it, compares the digest, stops the
 * units, swaps program and unit file and enables the unit. A Swap records the former state, so
 * that a failure after the stop can put the files back and restart what was running. Remove
 * carries on past failed steps and judges by what is left on disk. Errors travel up as text, and
 * the main function prints them and picks the exit code.
 */
#include "app/native/hub_admin.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "app/native/built_in_settings.hpp"
#include "app/native/hub_install.hpp"
#include "app/native/hub_paths.hpp"
#include "common/sha256.hpp"
#include "common/systemd_manager.hpp"

namespace app::native {

using common::hub_unit;
using common::SystemdManager;

namespace fs = std::filesystem;

namespace {

std::string errno_text() {
  return std::strerror(errno);
}

// A path as one word of a unit file's command line: quoted when it holds anything but the plain
// characters, and every "%" doubled (systemd's specifiers).
std::string unit_command_word(const std::string& path) {
  // For example, /opt/my hub/50% becomes "/opt/my hub/50%%" with its quotes. The percent sign is
  // not a plain character either, so a path that holds one is quoted as well as doubled.
  std::string word;
  bool plain = true;
  for (char c : path) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                    c == '.' || c == '_' || c == '-' || c == '+';
    plain = plain && ok;
    if (c == '%')
      word += "%%";
    else if (c == '"' || c == '\\')
      word += std::string("\\") + c;
    else
      word += c;
  }
  return plain ? word : "\"" + word + "\"";
}

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives nothing, which differs from the empty text of an empty
  // file; undo relies on this to tell whether there was a unit file.
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the target and renamed over it, so that the target is whole at every moment.
std::expected<void, std::string> write_file_atomically(const fs::path& path, std::string_view text, mode_t mode) {
  // In the target's own folder, because rename replaces a file in one step only within one file
  // system.
  const fs::path temporary = path.string() + ".tmp";
  ::unlink(temporary.c_str());
  // A leftover was just removed, so O_EXCL makes the open fail if something has taken the name
  // since, instead of writing into it.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(fmt::format("cannot write {}: {}", path.string(), errno_text()));
  bool ok = true;
  for (std::string_view rest = text; ok && !rest.empty();) {
    // A write may take only part of the text; the loop goes on with the rest and repeats a call
    // that a signal interrupted.
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) rest.remove_prefix(static_cast<std::size_t>(n));
  }
  // The contents have to reach the disk before the rename, or a crash could leave the new name on
  // an incomplete file.
  ok = ok && ::fsync(fd) == 0;
  // Kept now, because close and unlink may change errno before the message is made.
  const std::string problem = ok ? "" : errno_text();
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string why = ok ? errno_text() : problem;
    ::unlink(temporary.c_str());
    return std::unexpected(fmt::format("cannot write {}: {}", path.string(), why));
  }
  return {};
}

// Copies `source_fd` into a new root-owned file at `path`, the SHA-256 digest of what was written.
std::expected<std::string, std::string> copy_in(int source_fd, const fs::path& path) {
  ::unlink(path.c_str());
  // Only the owner has access while the file is being filled; it gets its final 0755 after the
  // last byte is written.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(fmt::format("cannot create {}: {}", path.string(), errno_text()));
  common::Sha256Stream sha;
  std::array<char, 65536> buffer;
  std::size_t total = 0;
  std::string problem;
  for (;;) {
    const ssize_t n = ::read(source_fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      problem = fmt::format("cannot read the new hub: {}", errno_text());
      break;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    // Checked before the block is written, so the file does not grow past the cap however much the
    // source delivers.
    if (total > hub_program_cap) {
      problem = fmt::format("the new hub is larger than {} bytes", hub_program_cap);
      break;
    }
    // Hashes the very bytes that go into the file, so the digest describes this copy and not a
    // source that could change between two readings.
    sha.update(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    for (std::size_t done = 0; done < static_cast<std::size_t>(n) && problem.empty();) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n) - done);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        problem = fmt::format("cannot write {}: {}", path.string(), errno_text());
      else
        done += static_cast<std::size_t>(w);
    }
    if (!problem.empty()) break;
  }
  if (problem.empty() && (::fsync(fd) != 0 || ::fchmod(fd, 0755) != 0)) {
    problem = fmt::format("cannot write {}: {}", path.string(), errno_text());
  }
  ::close(fd);
  if (!problem.empty()) {
    ::unlink(path.c_str());
    return std::unexpected(problem);
  }
  return sha.hex();
}

// No connection and no readable state both count as not running, so nothing is started again on a
// guess.
bool running(const std::optional<SystemdManager>& systemd, std::string_view unit) {
  if (!systemd) return false;
  const auto state = systemd->unit_state(unit);
  return state && state->running();
}

bool stopped(const std::optional<SystemdManager>& systemd, std::string_view unit) {
  // Needs a connection: it is used here without a check, and stop_and_wait returns early when
  // there is none. A state that cannot be read counts as stopped, which ends the wait.
  const auto state = systemd->unit_state(unit);
  return !state || state->stopped();
}

// Asks a unit systemd has to stop and waits while it is not stopped yet (at most `polls` looks);
// failures are the caller's to judge from the unit's state afterwards.
void stop_and_wait(const std::optional<SystemdManager>& systemd, std::string_view unit, const Pause& pause) {
  if (!systemd) return;
  const auto state = systemd->unit_state(unit);
  if (!state || !state->present() || state->stopped()) return;
  (void)systemd->stop(unit);
  // Looks before each pause, so a unit that stops at once costs no waiting. When the looks run
  // out, the function returns just the same.
  for (int i = 0; i < helper_stop_polls && !stopped(systemd, unit); ++i) pause(poll_interval);
}

std::optional<SystemdManager> connect_systemd() {
  auto systemd = SystemdManager::connect(false);
  // The reason is dropped because removal also works on the files without systemd. Install needs
  // the connection and therefore connects by itself, to report the error.
  if (!systemd) return std::nullopt;
  return std::move(*systemd);
}

bool present(const fs::path& path) {
  std::error_code ec;
  // Looks at the entry itself and not at what a link points to, so a dangling link counts as
  // present.
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

// What the swap changed, to be put back when a later step fails.
struct Swap {
  // A reference, so the paths must outlive the swap.
  const HubPaths& paths;
  bool had_program = false;
  std::optional<std::string> old_unit;
  std::optional<std::string> old_enablement;  // the unit file's state before
  // Set right after the rename; it tells undo whether the program's name now stands for the new
  // file.
  bool program_moved = false;

  void undo(const std::optional<SystemdManager>& systemd) {
    // Three cases. The new program replaced an old one: the kept link is renamed back over it.
    // There was no old one: the new file is deleted. The move did not happen: the old program is
    // still in place, and only the spare link goes.
    if (program_moved && had_program) {
      ::rename(paths.previous.c_str(), paths.program.c_str());
    } else if (program_moved) {
      ::unlink(paths.program.c_str());
    } else {
      ::unlink(paths.previous.c_str());
    }
    if (old_unit) {
      (void)write_file_atomically(paths.unit_file, *old_unit, 0644);
    } else {
      // Disabled while its file is still there, then deleted, so that no enablement stays behind
      // for a unit that did not exist before.
      if (systemd) (void)systemd->disable(hub_unit);
      ::unlink(paths.unit_file.c_str());
    }
    // The failed install may have enabled the unit, so an earlier state other than enabled is
    // restored by disabling it. Without a known earlier state it is left alone.
    if (systemd && old_unit && old_enablement && *old_enablement != "enabled") (void)systemd->disable(hub_unit);
    // Last, so that systemd reads the files as they were put back.
    if (systemd) (void)systemd->reload();
  }
};

}  // namespace

std::string hub_unit_text(const fs::path& program) {
  const std::string command = "ExecStart=" + unit_command_word(program.string()) + " --service";
  // Every other command the unit runs from the program's folder (the judge of a release on
  // probation, beside the program) runs from the installed program's folder.
  const std::string_view template_start = "ExecStart=";
  std::string_view folder;
  if (const auto at = hub_unit_file_text.find(std::string("\n") + std::string(template_start));
      at != std::string_view::npos) {
    const std::string_view word = hub_unit_file_text.substr(at + 1 + template_start.size());
    folder = word.substr(0, word.find_first_of(" \n"));
    // An ExecStart of /opt/a/hub gives the folder /opt/a/. A word without a slash gives an empty
    // one, since npos + 1 is 0, and then no other command is rewritten.
    folder = folder.substr(0, folder.rfind('/') + 1);
  }
  std::string out;
  std::string_view rest = hub_unit_file_text;
  bool replaced = false;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const auto eq = line.find('=');
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
    const auto word_at = value.find_first_not_of("-@:+!");  // systemd's prefixes of a command
    const std::string_view word = word_at == std::string_view::npos ? std::string_view() : value.substr(word_at);
    if (line.starts_with(template_start)) {
      out += command;
      replaced = true;
    } else if (line.starts_with("Exec") && !folder.empty() && word.starts_with(folder)) {
      // With the folder /opt/a/ and the program /srv/hub/hub, the line ExecStopPost=-/opt/a/judge
      // x becomes ExecStopPost=-/srv/hub/judge x: prefix and arguments stay, and only the path
      // changes. The min covers a command without arguments, where find returns npos.
      const auto word_end = std::min(word.find(' '), word.size());
      const std::string name(word.substr(folder.size(), word_end - folder.size()));
      out += std::string(line.substr(0, eq + 1 + word_at)) +
             unit_command_word((program.parent_path() / name).string()) + std::string(word.substr(word_end));
    } else {
      out += line;
    }
    out += '\n';
  }
  // A template without a line for the program still yields a unit that starts it.
  if (!replaced) out += "[Service]\n" + command + "\n";
  return out;
}

// Up to the connection to systemd, a failure leaves the installed hub running and untouched. From
// the stop onwards, failures go through the fail function, which restores the old state. Only that
// path starts units; success leaves them stopped.
std::expected<void, std::string> admin_install(std::string_view digest, int source_fd, const Pause& pause) {
  if (!common::is_sha256_hex(digest)) return std::unexpected(std::string("the digest is not 64 lower-case hex digits"));
  const HubPaths paths = hub_paths();
  std::error_code ec;
  fs::create_directories(paths.bin, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", paths.bin.string(), ec.message()));
  fs::create_directories(paths.unit_dir, ec);
  if (ec) return std::unexpected(fmt::format("cannot create {}: {}", paths.unit_dir.string(), ec.message()));

  // The program the app checked is hashed again here, where nobody but root can change it.
  const auto received = copy_in(source_fd, paths.download);
  if (!received) return std::unexpected(received.error());
  if (*received != digest) {
    ::unlink(paths.download.c_str());
    return std::unexpected(
        fmt::format("the hub program changed after it was checked: its digest is {}, not {}", *received, digest));
  }

  auto connected = SystemdManager::connect(false);
  if (!connected) {
    ::unlink(paths.download.c_str());
    return std::unexpected(connected.error());
  }
  const std::optional<SystemdManager> systemd(std::move(*connected));
  // Noted before the stop, because afterwards the state no longer tells which units a failure has
  // to start again.
  const bool hub_was_running = running(systemd, hub_unit);
  const bool legacy_was_running = running(systemd, legacy_hub_unit);
  stop_and_wait(systemd, hub_unit, pause);
  stop_and_wait(systemd, legacy_hub_unit, pause);

  Swap swap{paths, false, std::nullopt, std::nullopt, false};
  // Taken before the first change; undo can restore only what is recorded here.
  swap.had_program = present(paths.program);
  swap.old_unit = read_text(paths.unit_file);
  if (swap.old_unit) {
    if (auto state = systemd->unit_file_state(hub_unit)) swap.old_enablement = *state;
  }
  const auto fail = [&](std::string why) -> std::expected<void, std::string> {
    // The files go back first, so that the units started below run the old program from the old
    // unit file.
    swap.undo(systemd);
    ::unlink(paths.download.c_str());
    if (legacy_was_running) (void)systemd->start(legacy_hub_unit);
    if (hub_was_running) (void)systemd->start(hub_unit);
    return std::unexpected(std::move(why));
  };

  if (swap.had_program) {
    ::unlink(paths.previous.c_str());
    // A second name for the same file instead of a move, so the program's own name does not
    // disappear while the swap goes on. An old spare was removed just before, as link does not
    // replace an existing name.
    if (::link(paths.program.c_str(), paths.previous.c_str()) != 0) {
      return fail(fmt::format("cannot keep the previous hub: {}", errno_text()));
    }
  }
  if (::rename(paths.download.c_str(), paths.program.c_str()) != 0) {
    return fail(fmt::format("cannot move the new hub into place: {}", errno_text()));
  }
  swap.program_moved = true;
  if (auto written = write_file_atomically(paths.unit_file, hub_unit_text(paths.program), 0644); !written) {
    return fail(written.error());
  }
  // systemd has to read the new unit file before it can enable the unit by it; the second reload
  // lets it take in what enabling changed.
  if (auto reloaded = systemd->reload(); !reloaded) return fail(reloaded.error());
  if (auto enabled = systemd->enable(hub_unit); !enabled) return fail(enabled.error());
  if (auto reloaded = systemd->reload(); !reloaded) return fail(reloaded.error());
  // Successful calls are not taken as proof: the unit must also show as loaded, or the swap is
  // undone. The spare link is given up only after this check.
  if (const auto state = systemd->unit_state(hub_unit); !state || state->load_state != "loaded") {
    return fail("the hub service was not created");
  }
  ::unlink(paths.previous.c_str());

  // The hub runs under its current name now: the legacy unit goes.
  stop_and_wait(systemd, legacy_hub_unit, pause);
  // The new hub is already in place, so a failure in this clean-up does not undo the install.
  if (present(paths.legacy_unit_file)) {
    (void)systemd->disable(legacy_hub_unit);
    ::unlink(paths.legacy_unit_file.c_str());
    (void)systemd->reload();
  }
  return {};
}

std::expected<void, std::string> admin_remove(const Pause& pause) {
  const HubPaths paths = hub_paths();
  const auto systemd = connect_systemd();
  const std::pair<std::string_view, fs::path> units[] = {{hub_unit, paths.unit_file},
                                                         {legacy_hub_unit, paths.legacy_unit_file}};
  for (const auto& [unit, file] : units) {
    stop_and_wait(systemd, unit, pause);
    // Disabled before its file is deleted, and only if there is a file.
    if (systemd && present(file)) (void)systemd->disable(unit);
    ::unlink(file.c_str());
  }
  if (systemd) (void)systemd->reload();
  // Only this one folder, whatever it holds; a link in its place is removed, not followed.
  std::error_code ec;
  fs::remove_all(paths.product, ec);

  // The outcome is decided here: whatever still exists is named in the error, separated by commas,
  // with the reason from remove_all when there is one. Removing a hub that was not installed
  // therefore succeeds.
  std::string left;
  for (const auto& path : {paths.unit_file, paths.legacy_unit_file, paths.product}) {
    if (present(path)) left += (left.empty() ? "" : ", ") + path.string();
  }
  if (!left.empty()) {
    return std::unexpected(fmt::format("could not delete {}{}", left, ec ? fmt::format(" ({})", ec.message()) : ""));
  }
  return {};
}

int hub_admin_main(int argc, char** argv) {
  ::umask(022);
  // Exit codes: 0 for done, 1 for a failure explained on standard error, 2 for a wrong command
  // line. The number of arguments must match exactly, so remove with an extra word only prints the
  // usage.
  const std::string verb = argc >= 2 ? argv[1] : "";
  std::expected<void, std::string> done;
  if (verb == "install" && argc == 3) {
    done = admin_install(argv[2], STDIN_FILENO, sleep_pause);
  } else if (verb == "remove" && argc == 2) {
    done = admin_remove(sleep_pause);
  } else {
    std::fputs("usage: ovik-hub-admin install <sha256> < program | ovik-hub-admin remove\n", stderr);
    return 2;
  }
  if (!done) {
    std::fprintf(stderr, "%s\n", done.error().c_str());
    return 1;
  }
  return 0;
}

}  // namespace app::native
