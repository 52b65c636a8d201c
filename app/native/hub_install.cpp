/*
 * Fetches the release's checksum list and its signature, accepts the list on that signature, looks
 * up this platform's program in it, then downloads the program and compares digests. The first
 * step that fails ends the chain, its text wrapped by failed(). The program is never written to
 * disk here: an anonymous in-memory file carries it to run_hub_admin as the helper's input, and
 * the helper makes the changes to the installation.
 */
#include "app/native/hub_install.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "app/base/https_get.hpp"
#include "app/native/built_in_settings.hpp"
#include "app/native/hub_service.hpp"
#include "app/native/release_check.hpp"
#include "common/sha256.hpp"

namespace app::native {
namespace {

constexpr std::string_view install_action = "install the hub";

// Takes the bare detail, since could_not adds the prefix: a missing list reads "Could not install
// the hub: could not fetch SHA256SUMS: HTTP 404".
std::unexpected<std::string> failed(std::string_view detail) {
  return std::unexpected(could_not(install_action, detail));
}

// One release file with a 200 answer; the error names the file.
std::expected<std::string, std::string> fetch(const ReleaseSource& source, std::string_view name, std::size_t cap,
                                              std::chrono::milliseconds limit) {
  auto got = https_get(fmt::format("{}/{}", source.base, name), HttpsLimits{cap, limit});
  if (!got) return std::unexpected(fmt::format("could not fetch {}: {}", name, got.error()));
  // An answer with another status still counts as a result of https_get, so without this check an
  // error page would be passed on as the file.
  if (got->status != 200) return std::unexpected(fmt::format("could not fetch {}: HTTP {}", name, got->status));
  return std::move(got->body);
}

// Closes its descriptor on every way out of the scope that holds it; -1 means there is nothing to
// close.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// The program's bytes in memory only, readable from the start: the helper's standard input.
std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take part of the bytes: of 10 with 4 written, 6 remain for the next round. An
    // interrupted call wrote nothing and is repeated.
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::string(std::strerror(errno)));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  // Writing left the offset at the end, where a reader sharing it would get no bytes.
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(std::string(std::strerror(errno)));
  return {};
}

}  // namespace

ReleaseSource built_in_release_source() {
  return {std::string(hub_release_base), std::string(hub_release_asset), std::string(updater_public_key)};
}

std::expected<std::string, std::string> install_hub(const ReleaseSource& source) {
  const auto list = fetch(source, "SHA256SUMS", checksum_list_cap, small_file_time_limit);
  if (!list) return failed(list.error());
  const auto signature = fetch(source, "SHA256SUMS.minisig", signature_cap, small_file_time_limit);
  if (!signature) return failed(signature.error());
  // Must come before find_release_digest, so that no name or digest is used from a list that fails
  // the signature check.
  if (auto trusted = verify_checksum_list(source.updater_key, *list, *signature); !trusted) {
    return failed("the release's checksums are not trusted: " + trusted.error());
  }
  const auto digest = find_release_digest(*list, source.asset);
  // Nothing is downloaded or changed for a list without this platform's program.
  if (!digest) return failed(fmt::format("SHA256SUMS has no entry for {}", source.asset));

  const auto program = fetch(source, source.asset, hub_program_cap, hub_program_time_limit);
  if (!program) return failed(program.error());
  if (const auto h = common::sha256_hex(*program); h != *digest) {
    return failed(fmt::format("hub download does not match its release checksums: {}", h));
  }

  Fd memory{::memfd_create("ovik-hub", MFD_CLOEXEC)};
  if (memory.fd < 0) return failed(fmt::format("cannot hold the download ({})", std::strerror(errno)));
  if (auto written = write_all(memory.fd, *program); !written) {
    return failed(fmt::format("cannot hold the download ({})", written.error()));
  }
  // The helper hashes what it receives again before anything is replaced.
  if (auto installed = run_hub_admin({"install", *digest}, memory.fd); !installed) return failed(installed.error());
  return "The latest hub is installed and its background service registered.";
}

Answer hub_service_install(const NativeCall&) {
  auto outcome = install_hub(built_in_release_source());
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return nlohmann::ordered_json(std::move(*outcome));
}

}  // namespace app::native
