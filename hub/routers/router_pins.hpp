#pragma once

// router-pins.json, beside hub.json: the certificate key each router address was trusted with.
//
// Routers present self-signed certificates, and the hub sends them an admin password. The key
// (SHA-256 of the certificate's public key) is pinned when a member supplies the password and the
// router accepts it; from then on a router showing another key is refused before anything is sent
// to it, until a member enters the password again. The pins live in a file of their own so that
// hub.json keeps its format.
//
// The file is one JSON object: "<host>:<port>" → lower-case hex key. Callers serialise writes
// under the configuration lock; this module also keeps its own writes apart.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "hub/routers/router_client.hpp"

namespace hub {

std::filesystem::path router_pins_path(const std::filesystem::path& base);

// "<host>:<port>" of an HTTPS endpoint; none for plain HTTP, which has no certificate.
std::optional<std::string> router_pin_key(const RouterEndpoint& endpoint);

// The pin a router's client must check: none when nothing is pinned for its address. When the
// file cannot be read, a key that no certificate matches, so that no password goes out unchecked
// until a member enters it again.
std::optional<std::string> load_router_pin(const std::filesystem::path& base, const std::string& key);

// Pins `spki` for `key`, keeping the other pins (a file that cannot be read is started afresh).
std::expected<void, std::string> save_router_pin(const std::filesystem::path& base, const std::string& key,
                                                 const std::string& spki);

// The pin a client for this router is built with: the stored one, or none when the member
// supplies the password with this command (the certificate is then trusted anew).
std::optional<std::string> router_pin_for(const std::filesystem::path& base, const RouterConfig& router,
                                          bool password_supplied);

// Forgets the pin of a router's address (a removed router): one added there again is trusted anew.
std::expected<void, std::string> forget_router_pin(const std::filesystem::path& base, const RouterConfig& router);

// After a sign-in with a password the member supplied succeeded: pins the key the client saw.
// Nothing to do for plain HTTP or a dish.
std::expected<void, std::string> pin_router_client(const std::filesystem::path& base, const RouterClient& client);

// A key no certificate has (used for an unreadable pins file).
inline constexpr std::string_view unmatchable_pin = "unreadable";

}  // namespace hub
