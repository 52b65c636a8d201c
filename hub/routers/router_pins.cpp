/*
 * Keeps a JSON file of the certificate key trusted for a router address, and a table in memory of
 * keys that could not be written to it. Before a client is built, stored_router_pin retries a key
 * left in that table and then looks up the pin. After a sign-in, pin_router_client replaces the
 * address's pin, while pin_router_on_first_use adds one where there is none. Changes read the
 * whole file, edit the map and write it back under file_mutex.
 */
#include "hub/routers/router_pins.hpp"

#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hub/core/hub_config.hpp"
#include "hub/core/hub_log.hpp"
#include "hub/core/state_dirs.hpp"
#include "hub/core/text.hpp"
#include "hub/core/whole_file.hpp"
#include "hub/routers/router_vendors.hpp"

namespace hub {

namespace {

std::mutex file_mutex;  // one read-modify-write of the file at a time

// Keys seen at a sign-in on first use that could not be written, by state base and address; under
// file_mutex.
std::map<std::string, std::string> unsaved_pins;

std::string unsaved_slot(const std::filesystem::path& base, const std::string& key) {
  // The newline keeps the two parts apart, so one table can serve several state bases.
  return base.string() + '\n' + key;
}

// An absent file gives no pins with unreadable false; a file that is there but gives no JSON
// object sets the flag, and lookups then refuse.
struct PinsFile {
  std::map<std::string, std::string> pins;
  bool unreadable = false;
};

// SHA-256 is 32 bytes, so 64 hex digits. Upper case fails because pins are compared as plain text.
bool is_key_text(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Call with file_mutex held, so that the content cannot change between this read and a write based
// on it.
PinsFile read_pins(const std::filesystem::path& base) {
  PinsFile file;
  std::string content;
  if (const auto ec = read_whole_file(router_pins_path(base), content)) {
    file.unreadable = ec != std::errc::no_such_file_or_directory;
    if (file.unreadable) log_line(fmt::format("routers: the certificate pins could not be read ({})", ec.message()));
    return file;
  }
  // With exceptions off, broken text parses to a discarded value, which is not an object, so it
  // takes the same branch as valid JSON of another shape.
  const auto json = nlohmann::json::parse(content, nullptr, false);
  if (!json.is_object()) {
    file.unreadable = true;
    log_line(
        "routers: the certificate pins file is damaged - routers are refused until their password is entered again");
    return file;
  }
  for (const auto& [key, value] : json.items()) {
    // An entry that fails the check is skipped and the others still load; the next write then
    // leaves it out of the file.
    if (value.is_string() && is_key_text(value.get_ref<const std::string&>())) file.pins[key] = value;
  }
  return file;
}

}  // namespace

std::filesystem::path router_pins_path(const std::filesystem::path& base) {
  return product_dir(base) / "router-pins.json";
}

std::optional<std::string> router_pin_key(const RouterEndpoint& endpoint) {
  if (!endpoint.tls || !endpoint.usable) return std::nullopt;
  // Lower case lets two spellings of a host share one pin: Router.LAN on port 8443 gives
  // "router.lan:8443". The port keeps two services on one host apart.
  return fmt::format("{}:{}", ascii_lower(endpoint.host), endpoint.port);
}

std::optional<std::string> load_router_pin(const std::filesystem::path& base, const std::string& key) {
  const std::lock_guard lock(file_mutex);
  const auto file = read_pins(base);
  if (file.unreadable) return std::string(unmatchable_pin);
  const auto it = file.pins.find(key);
  if (it == file.pins.end()) return std::nullopt;
  return it->second;
}

namespace {

// With file_mutex held.
std::expected<void, std::string> write_pins(const std::filesystem::path& base, const PinsFile& file) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : file.pins) out[k] = v;
  return replace_private_file(router_pins_path(base), out.dump(2));
}

// Works out the address key from the stored record, without a client. It must equal the key that
// router_pin_key gives for the client's endpoint, or a pin saved after a sign-in would not be
// found again.
std::optional<std::string> record_pin_key(const RouterConfig& router) {
  const auto* row = find_router_vendor(router.vendor);
  if (!row || !row->rest_scheme) return std::nullopt;
  return router_pin_key(router_endpoint(router.host, router.port, *row->rest_scheme));
}

}  // namespace

std::expected<void, std::string> save_router_pin(const std::filesystem::path& base, const std::string& key,
                                                 const std::string& spki) {
  const std::lock_guard lock(file_mutex);
  auto file = read_pins(base);
  // The unreadable flag is not looked at: the map is empty then, and the write puts a file with
  // this one pin in place of the damaged one.
  file.pins[key] = spki;
  auto written = write_pins(base, file);
  // An older key left in the table would meet the new pin in stored_router_pin and be reported as
  // a conflict.
  if (written) unsaved_pins.erase(unsaved_slot(base, key));
  return written;
}

std::expected<void, std::string> forget_router_pin(const std::filesystem::path& base, const RouterConfig& router,
                                                   const std::vector<RouterConfig>& remaining) {
  const auto key = record_pin_key(router);
  if (!key) return {};
  for (const auto& other : remaining) {
    if (record_pin_key(other) == key) return {};  // still trusted for that router
  }
  const std::lock_guard lock(file_mutex);
  // Dropped before the file is read, so it goes even when the file is unreadable; otherwise a
  // router added at this address later would get the old key.
  unsaved_pins.erase(unsaved_slot(base, *key));
  auto file = read_pins(base);
  // An unreadable file stays as it is: writing the empty map would end the refusal of the other
  // routers.
  if (file.unreadable || file.pins.erase(*key) == 0) return {};
  return write_pins(base, file);
}

namespace {

// With file_mutex held: pins `spki` for `key` unless the address has a pin already.
std::expected<void, std::string> pin_first_key(const std::filesystem::path& base, const std::string& key,
                                               const std::string& spki) {
  auto file = read_pins(base);
  if (file.unreadable) return std::unexpected(std::string("the certificate pins could not be read"));
  if (const auto it = file.pins.find(key); it != file.pins.end()) {
    // The pin in the file decides, so the remembered key goes even when the two differ; the next
    // stored_router_pin returns the file's pin instead of failing again.
    unsaved_pins.erase(unsaved_slot(base, key));
    if (it->second == spki) return {};
    return std::unexpected(std::string("another certificate was trusted for this address meanwhile"));
  }
  file.pins[key] = spki;
  auto written = write_pins(base, file);
  if (written) {
    unsaved_pins.erase(unsaved_slot(base, key));
  } else {
    unsaved_pins[unsaved_slot(base, key)] = spki;
  }
  return written;
}

}  // namespace

std::expected<std::optional<std::string>, std::string> stored_router_pin(const std::filesystem::path& base,
                                                                         const RouterConfig& router) {
  const auto key = record_pin_key(router);
  if (!key) return std::nullopt;
  {
    const std::lock_guard lock(file_mutex);
    const auto unsaved = unsaved_pins.find(unsaved_slot(base, *key));
    if (unsaved != unsaved_pins.end()) {
      // A copy, because pin_first_key takes the key by reference and erases the table entry that
      // holds it.
      const std::string spki = unsaved->second;
      if (auto pinned = pin_first_key(base, *key, spki); !pinned) {
        return std::unexpected(fmt::format(
            "the hub could not keep this router's certificate ({}) — nothing is sent to the router until it can",
            pinned.error()));
      }
    }
  }
  // load_router_pin locks file_mutex itself, and a std::mutex cannot be locked twice by one
  // thread, so the block above has to end first.
  return load_router_pin(base, *key);
}

std::expected<void, std::string> pin_router_client(const std::filesystem::path& base, const RouterClient& client) {
  const auto* endpoint = router_client_endpoint(client);
  const auto* trust = router_client_trust(client);
  if (!endpoint || !trust) return {};
  const auto key = router_pin_key(*endpoint);
  const auto seen = trust->learned_key();
  if (!key || !seen) return {};
  return save_router_pin(base, *key, *seen);
}

std::expected<void, std::string> pin_router_on_first_use(const std::filesystem::path& base,
                                                         const RouterClient& client) {
  const auto* endpoint = router_client_endpoint(client);
  const auto* trust = router_client_trust(client);
  if (!endpoint || !trust) return {};
  const auto key = router_pin_key(*endpoint);
  const auto seen = trust->learned_key();
  if (!key || !seen) return {};
  // One lock spans the check for a pin and the write, so a key pinned by another sign-in cannot
  // slip in between.
  const std::lock_guard lock(file_mutex);
  return pin_first_key(base, *key, *seen);
}

}  // namespace hub
