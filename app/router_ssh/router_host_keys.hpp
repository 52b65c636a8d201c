#pragma once

// The app's record of router host keys, kept across runs: the first key seen at each router
// address and port, trusted from then on. A JSON file in the app's data folder, one object member
// per address and port ("192.168.8.1:22") holding the key's algorithm name and its public-key
// blob in base64; written whole to a temporary file, flushed and renamed over the old one. A file
// that cannot be read or understood is never overwritten: every check then refuses. The key last
// refused at each address and port is kept for the run, so that the very key whose fingerprint a
// person compared, and nothing else, is what they can have trusted there.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "app/router_ssh/ssh_session_task.hpp"

namespace app::router_ssh {

class RouterHostKeys {
 public:
  using Locate = std::function<std::expected<std::filesystem::path, std::string>()>;

  // The record in `file`.
  explicit RouterHostKeys(std::filesystem::path file);
  // The record in the file `locate` names, asked afresh at each use.
  explicit RouterHostKeys(Locate locate);

  enum class Match {
    recorded,   // there was no entry: the presented key is now the entry
    same,       // the entry holds this very key
    different,  // the entry holds another key, or a key of another algorithm
  };

  // Looks up the entry for the address and port and, when there is none, records `presented`:
  // one step for all connections of the process (and other processes using the same file). The
  // error says why the record could not be read (or a first key not recorded).
  std::expected<Match, std::string> check_and_record(std::string_view address, std::uint16_t port,
                                                     const SshHostKey& presented);

  // The key recorded for the address and port, if there is one.
  std::expected<std::optional<SshHostKey>, std::string> recorded(std::string_view address, std::uint16_t port);

  // Removes the entry for the address and port; whether there was one.
  std::expected<bool, std::string> forget(std::string_view address, std::uint16_t port);

  // The key last refused at the address and port in this run, if one was.
  std::optional<SshHostKey> refused(std::string_view address, std::uint16_t port);

  // Makes `key` the entry for the address and port, in place of any other.
  std::expected<void, std::string> replace(std::string_view address, std::uint16_t port, const SshHostKey& key);

  // Where the record is kept.
  std::expected<std::filesystem::path, std::string> file() const;

 private:
  Locate locate_;
  std::mutex mutex_;
  std::map<std::string, SshHostKey> refused_;  // by entry name
};

// The record the app's connections share: router_host_keys.json in the app's data folder.
std::shared_ptr<RouterHostKeys> app_router_host_keys();

// The entry's name in the record: "address:port".
std::string host_key_entry_name(std::string_view address, std::uint16_t port);

// A key as the app shows it to a person: its algorithm and the fingerprint OpenSSH prints for it.
std::string shown_host_key(const SshHostKey& key);

}  // namespace app::router_ssh
