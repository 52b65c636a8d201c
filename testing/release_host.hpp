#pragma once

// The test build's release host and web app channel (testing/fake_release_host.py) on loopback,
// with files signed by the test updater key through Debian's minisign.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "testing/process.hpp"
#include "testing/temp_dir.hpp"

namespace testing_support {

// The ports the test build's built-in addresses name.
inline constexpr std::uint16_t release_host_port = 18472;
inline constexpr std::uint16_t web_channel_port = 18473;

class ReleaseHost {
 public:
  // Serves the files under root() on both ports; its test authority is trusted by every OpenSSL
  // client of this process and of the programs it starts from now on (SSL_CERT_FILE).
  ReleaseHost();
  bool ready() const { return ready_; }
  // Ends the host: the connections it holds close.
  void stop() { process_.reset(); }

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path ca_file() const { return certs_.path() / "ca.pem"; }
  // Puts a file at `url_path` (absolute, as requested), with the folders it needs.
  void put(std::string_view url_path, std::string_view content) const;
  void put_copy(std::string_view url_path, const std::filesystem::path& from) const;
  void remove(std::string_view url_path) const;
  // The requests it has seen, one "GET <path>" per line.
  std::string requests();

 private:
  TempDir root_, certs_;
  std::optional<ChildProcess> process_;
  bool ready_ = false;
};

// The secret half of the test build's updater key.
std::filesystem::path test_updater_secret_key();

// The signature file minisign makes for `file` (pre-hashed, or legacy), with `key` and, when one
// is given, that trusted comment (else minisign's own).
std::string minisign_signature(const std::filesystem::path& file, bool legacy = false,
                               const std::filesystem::path& key = test_updater_secret_key(),
                               std::string_view trusted_comment = {});

// A fresh key pair in `dir` ("<name>.pub", "<name>.key"); the path of the secret key.
std::filesystem::path make_minisign_key(const std::filesystem::path& dir, std::string_view name);

std::string sha256_file_hex(const std::filesystem::path& file);

}  // namespace testing_support
