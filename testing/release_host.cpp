/*
 * Runs a Python server as a child process over a temporary folder, and wraps the command-line
 * tools that sign, make keys and hash. Tests change what is served by writing to that folder. The
 * child's standard error carries both the ready line the constructor waits for and the request
 * lines that requests() picks out.
 */
#include "testing/release_host.hpp"

#include "testing/build_paths.hpp"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

ReleaseHost::ReleaseHost() {
  const auto ports = std::to_string(release_host_port) + "," + std::to_string(web_channel_port);
  process_.emplace("/usr/bin/python3", ProcessOptions{{source_path("testing/fake_release_host.py"), ports,
                                                       root_.path().string(), certs_.path().string()},
                                                      {}});
  ready_ = process_->wait_for_stderr("release host ready", 60s);
  // This changes the environment of the test process itself, which a ChildProcess started later
  // copies unless its options override the variable.
  if (ready_) ::setenv("SSL_CERT_FILE", ca_file().c_str(), 1);
}

void ReleaseHost::put(std::string_view url_path, std::string_view content) const {
  // Joining an absolute path would replace the root, so the leading slash is dropped: "/a/b.json"
  // becomes a/b.json below root_.
  const fs::path file = root_.path() / fs::path(url_path).relative_path();
  fs::create_directories(file.parent_path());
  write_file(file, content);
}

void ReleaseHost::put_copy(std::string_view url_path, const fs::path& from) const {
  const fs::path file = root_.path() / fs::path(url_path).relative_path();
  fs::create_directories(file.parent_path());
  fs::copy_file(from, file, fs::copy_options::overwrite_existing);
}

void ReleaseHost::remove(std::string_view url_path) const {
  // With an error code passed in, a failed removal does not throw.
  std::error_code ec;
  fs::remove(root_.path() / fs::path(url_path).relative_path(), ec);
}

// Must not be called after stop(), which empties process_. Each call goes through the whole log
// again; text after the last line break is left for a later call, when its line is complete.
std::string ReleaseHost::requests() {
  std::string out;
  const std::string err = process_->stderr_text();
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const auto line = err.substr(start, end - start);
    if (line.starts_with("GET ")) out += line + "\n";
  }
  return out;
}

fs::path test_updater_secret_key() {
  return source_path("testing/update_keys/updater.key");
}

std::string minisign_signature(const fs::path& file, bool legacy, const fs::path& key,
                               std::string_view trusted_comment) {
  const fs::path signature = file.string() + ".minisig";
  std::vector<std::string> args = {"-S", "-s", key.string(), "-m", file.string(), "-x", signature.string()};
  if (legacy) args.push_back("-l");
  if (!trusted_comment.empty()) {
    args.push_back("-t");
    args.emplace_back(trusted_comment);
  }
  ChildProcess sign("/usr/bin/minisign", {args, {}});
  // A time-out gives no exit code, which also differs from 0, so it returns the empty string as a
  // failed signing does.
  if (sign.wait_exit(30s) != 0) return {};
  auto text = read_file(signature);
  fs::remove(signature);
  return text;
}

fs::path make_minisign_key(const fs::path& dir, std::string_view name) {
  const fs::path pub = dir / (std::string(name) + ".pub");
  const fs::path key = dir / (std::string(name) + ".key");
  // The -W option makes a key without a password, since the child's standard input is /dev/null
  // and nobody could type one; -f replaces an earlier pair of that name.
  ChildProcess make("/usr/bin/minisign", {{"-G", "-W", "-f", "-p", pub.string(), "-s", key.string()}, {}});
  make.wait_exit(30s);
  return key;
}

std::string sha256_file_hex(const fs::path& file) {
  ChildProcess sum("/usr/bin/sha256sum", {{file.string()}, {}});
  // The digest comes first in the output, 32 bytes as 64 hexadecimal digits, and the cut drops the
  // file name after it.
  return sum.stdout_when_done(60s).substr(0, 64);
}

}  // namespace testing_support
